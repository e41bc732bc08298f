#pragma once

#include "data/build_stamp.h"

class TDataModule6;

// The version guard's work on the version row accounts_dep.ver: copies its delimiter into the
// data module, moves the stamp forward when the running build is newer (an empty table gets its
// first row), and tells whether the running build is older than the stamp. Only the first row
// is read or written; the row is read on a query of its own, never through Control. Where the
// server holds the rights the stamp moves only through accounts_dep.version_stamp, which
// refuses (DbError) a stamp that is no date and time or lies ahead of the server's clock.
bool buildIsOlderThanStamp(TDataModule6 &dm, BuildStamp build);
