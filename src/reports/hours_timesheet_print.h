#pragma once

class QWidget;
class TDataModule6;

// Prints the hours timesheet of a month: reads the month's hours of every worker, heads the
// report with the month's name and year ("Март 2024 г.") and shows it in the print preview;
// the rows are read before the preview opens.
void printHoursTimesheet(TDataModule6 &dm, int month, int year, QWidget *parent = nullptr);
