# Writes the build's date and time texts ("Dec 12 2026", "13:05:09") into a source file.
# Run at every build; the file changes only when the time does.
string(TIMESTAMP stamp_date "%b %d %Y")
string(TIMESTAMP stamp_time "%H:%M:%S")
set(text "// Generated at build time.\n#include \"data/build_stamp.h\"\n\nBuildStamp currentBuildStamp() {\n    return buildStampFromTexts(QStringLiteral(\"${stamp_date}\"), QStringLiteral(\"${stamp_time}\"));\n}\n")
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.tmp")
