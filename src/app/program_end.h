#pragma once

// Ends the program: every event loop stops, also the one of a message box still open.
void endProgram();
// How many times the end was asked for in this run (tests read it).
int programEndRequests();
