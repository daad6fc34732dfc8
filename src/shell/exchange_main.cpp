// The exchange commands' own program, vellobox-exchange, installed beside VELLOBOX.EXE: the
// screen program and the vellobox command hand --export, --import and --query over to it, so
// that the library that reads telephone numbers never loads with the screen.
#include "platform/host/command_line.h"
#include "shell/exchange_commands.h"

int main(int argc, char** argv) {
  return vellobox::RunExchangeArguments(platform::parseCommandLine(argc, argv));
}
