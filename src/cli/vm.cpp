#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

void printStartHelp() {
    outf(R"({}korvel start{} - Start a VM

{}USAGE:{}
    korvel start <vm-name>

{}DESCRIPTION:{}
    Starts a stopped VM instance. The VM will boot and become available
    for shell/console access.

{}EXAMPLES:{}
    korvel start MyVM              # Start VM named MyVM
    korvel start WebServer         # Start VM named WebServer

{}NOTE:{}
    - VM names are case-sensitive
    - Use 'korvel service list' to see available VMs
    - After starting, use 'korvel shell <name>' to connect
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

void printStopHelp() {
    outf(R"({}korvel stop{} - Stop a VM

{}USAGE:{}
    korvel stop <vm-name>

{}DESCRIPTION:{}
    Stops a running VM instance. The VM will shut down gracefully.
    All data is preserved and you can restart it later.

{}EXAMPLES:{}
    korvel stop MyVM               # Stop VM named MyVM
    korvel stop WebServer          # Stop VM named WebServer

{}NOTE:{}
    - VM names are case-sensitive
    - Use 'korvel service list' to see running VMs
    - Stopped VMs still incur charges (use 'korvel delete' to remove)
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

void printDeleteHelp() {
    outf(R"({}korvel delete{} - Delete a VM

{}USAGE:{}
    korvel delete <vm-name>
    korvel delete <vm-name> --yes

{}DESCRIPTION:{}
    Permanently deletes a VM and all its data. This action cannot be undone.
    Requires confirmation unless --yes flag is provided.

{}OPTIONS:{}
    --yes, -y    Skip confirmation prompt

{}EXAMPLES:{}
    korvel delete MyVM             # Will prompt for confirmation
    korvel delete MyVM --yes       # Skip confirmation
    korvel delete WebServer -y     # Short form, skip confirmation

{}WARNING:{}
    This will permanently delete:
    - All data stored on the VM
    - All custom domain configurations
    - Any associated backups
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset, color::yellow, color::reset);
}

}  // namespace korvel::cli
