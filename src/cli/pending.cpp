// TEMPORARY: placeholders so the tree links while the command families are
// written. Each family removes its lines here as it defines them; this file
// is deleted once empty.
#include "cli/commands.hpp"

namespace korvel::cli {
}  // namespace korvel::cli
