#pragma once

#include "Platform/HotKeys.h"
#include "Platforms/Simulated/VirtualRunLoop.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace sashwright {

// The system-wide hot-key service of the simulated desktop. Combinations can be held by
// "other programs" (registering them is refused with `hotKeyExists`), the handler
// installation can be made to fail, and key presses reach the installed handlers on the
// main loop (delivered at the next `advance`).
class SimulatedHotKeys : public HotKeys {
public:
    struct Registration {
        std::int32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        HotKeyID id;

        friend bool operator==(const Registration&, const Registration&) = default;
    };

    explicit SimulatedHotKeys(VirtualRunLoop& runLoop) : runLoop_(runLoop) {}

    HotKeyResult<HotKeyHandlerRef> installHandler(Handler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    HotKeyResult<HotKeyRef> registerHotKey(std::int32_t keyCode, std::uint32_t modifiers,
                                           HotKeyID id) override;
    std::int32_t unregisterHotKey(HotKeyRef ref) override;

    // Another program holds (or lets go of) this combination.
    void holdByOtherProgram(std::int32_t keyCode, std::uint32_t modifiers, bool held = true);
    // Who the system names as the likely holder of taken combinations.
    void setLikelyHolder(std::optional<std::string> name) { likelyHolder_ = std::move(name); }
    std::optional<std::string> likelyHolder() override { return likelyHolder_; }
    // Handler installation fails with `status` (none: it succeeds).
    void failHandlerInstallation(std::optional<std::int32_t> status);

    // The user presses a combination: when the program registered it, its handlers see the
    // press's id record. Returns whether it was registered.
    bool press(std::int32_t keyCode, std::uint32_t modifiers);
    // A press whose id record is `id` (e.g. another program's signature), or unreadable.
    void deliver(std::optional<HotKeyID> id);

    // What is registered now, in registration order.
    std::vector<Registration> registered() const;
    std::size_t handlerCount() const { return handlers_.size(); }
    // Answers the handlers gave, in order.
    const std::vector<std::int32_t>& handlerAnswers() const { return answers_; }

private:
    VirtualRunLoop& runLoop_;
    std::uint64_t nextRef_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Handler>> handlers_;
    std::map<std::uint64_t, Registration> registered_;
    std::set<std::pair<std::int32_t, std::uint32_t>> heldByOthers_;
    std::optional<std::string> likelyHolder_;
    std::optional<std::int32_t> installFailure_;
    std::vector<std::int32_t> answers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace sashwright
