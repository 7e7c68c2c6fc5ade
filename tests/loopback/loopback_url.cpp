// korvel-loopback's built-in address: a closed port on loopback, so a run
// that names no address of its own fails there rather than reaching the
// service on the Internet. Linked before korvel_core, this definition is the
// one the linker takes.
#include "config/config.hpp"

namespace korvel::config {

std::string_view builtInAPIURL() {
    return "http://127.0.0.1:9";
}

}  // namespace korvel::config
