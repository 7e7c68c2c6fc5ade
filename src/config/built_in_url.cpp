/*
 * Returns the KORVEL_DEFAULT_API_URL value compiled into the build.
 */
#include "config/config.hpp"

namespace korvel::config {

std::string_view builtInAPIURL() {
    return KORVEL_DEFAULT_API_URL;
}

}  // namespace korvel::config
