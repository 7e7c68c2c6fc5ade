#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

// "+10K/month" is fixed wording; the charge itself is the one the enable
// command shows from the service.
void printDomainHelp() {
    outf(R"({}korvel domain{} - Manage custom domains

{}USAGE:{}
    korvel domain enable <vps-name>           Enable custom domain (+10K/month)
    korvel domain list <vps-name>             List custom domains
    korvel domain add <vps-name> <domain>     Add a custom domain
    korvel domain verify <domain>             Verify domain DNS configuration
    korvel domain remove <domain>             Remove a custom domain

{}DESCRIPTION:{}
    Manage custom domains for your VPS. First enable the custom domain
    addon, then add and verify your domains.

{}EXAMPLES:{}
    korvel domain enable MyVM                 # Enable custom domain feature
    korvel domain add MyVM app.example.com    # Add a domain
    korvel domain verify app.example.com      # Verify DNS is configured
    korvel domain list MyVM                   # List all domains
    korvel domain remove app.example.com      # Remove a domain

{}WORKFLOW:{}
    1. Enable custom domain: korvel domain enable <vps>
    2. Pay the invoice
    3. Add your domain: korvel domain add <vps> <domain>
    4. Configure DNS records as shown
    5. Verify: korvel domain verify <domain>
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

}  // namespace korvel::cli
