#include "app/commands.h"

#include <QByteArray>

#include "app/export_command.h"
#include "app/import_command.h"
#include "app/users_command.h"

namespace commands {

namespace {

const Command Commands[] = {
    {"users", users_command::start},
    {"import", import_command::start},
    {"export", export_command::start},
};

}  // namespace

std::optional<int> run(int argc, char *argv[]) {
    if (argc < 2)
        return std::nullopt;
    for (const Command &c : Commands)
        if (QByteArray(argv[1]) == c.word)
            return c.start(argc, argv);
    return std::nullopt;
}

}  // namespace commands
