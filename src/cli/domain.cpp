#include "cli/domain.hpp"

namespace korvel::cli {

// "+10K/month" is fixed wording; the charge itself is the one the enable
// command shows from the service.
std::vector<HelpSection> domainHelp() {
    return {
        {"USAGE",
         "    korvel domain enable <vps-name>           Enable custom domain (+10K/month)\n"
         "    korvel domain list <vps-name>             List custom domains\n"
         "    korvel domain add <vps-name> <domain>     Add a custom domain\n"
         "    korvel domain verify <domain>             Verify domain DNS configuration\n"
         "    korvel domain remove <domain>             Remove a custom domain\n"},
        {"DESCRIPTION",
         "    Manage custom domains for your VPS. First enable the custom domain\n"
         "    addon, then add and verify your domains.\n"},
        {"EXAMPLES",
         "    korvel domain enable MyVM                 # Enable custom domain feature\n"
         "    korvel domain add MyVM app.example.com    # Add a domain\n"
         "    korvel domain verify app.example.com      # Verify DNS is configured\n"
         "    korvel domain list MyVM                   # List all domains\n"
         "    korvel domain remove app.example.com      # Remove a domain\n"},
        {"WORKFLOW",
         "    1. Enable custom domain: korvel domain enable <vps>\n"
         "    2. Pay the invoice\n"
         "    3. Add your domain: korvel domain add <vps> <domain>\n"
         "    4. Configure DNS records as shown\n"
         "    5. Verify: korvel domain verify <domain>\n"},
    };
}

}  // namespace korvel::cli
