// The agent's helper as the end-to-end rounds run it: the same command line, catalogs and tool
// server as `mirel`, with the rounds' script standing in for the runtime host. Without a host's
// address it hears "live" for the one turn the script names in its calls, "end-to-end"; calls
// naming another turn, or none, are refused as the shipped helper refuses them. Built for the
// rounds only, never installed beside the application.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/AgentTool/Main/AgentToolHelperMain.h"

namespace {

class EndToEndRoundTurn final : public mirel::agenttool::AgentTurnWordAsking {
public:
    mirel::agenttool::AgentTurnWord ask(const std::string&,
                                        const std::string& turnID) const override {
        return turnID == "end-to-end" ? mirel::agenttool::AgentTurnWord::live
                                      : mirel::agenttool::AgentTurnWord::ended;
    }
};

}  // namespace

int main(int argc, char** argv) {
    return mirel::agenttool::runAgentToolHelper(
        argc, argv,
        [](const std::optional<std::filesystem::path>& hostSocket,
           const std::optional<std::string>&)
            -> std::shared_ptr<const mirel::agenttool::AgentTurnWordAsking> {
            // A host's address is not for this helper: it refuses every change then.
            if (hostSocket)
                return nullptr;
            return std::make_shared<EndToEndRoundTurn>();
        });
}
