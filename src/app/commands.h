#pragma once

#include <optional>

// The program's commands without a window ("tabel users …", "tabel import …", "tabel export …"):
// one entry each, the word that starts it and the function that runs the whole program in that
// mode. Adding a command is its files plus one entry.
namespace commands {

struct Command {
    const char *word;  // the first argument after the program's name
    int (*start)(int argc, char *argv[]);
};

// The command the arguments start, run to its end: its exit code; nothing when the arguments
// start no command (the program opens its windows).
std::optional<int> run(int argc, char *argv[]);

}  // namespace commands
