#pragma once
// Every step that changes a name or a file while an output is prepared, published or
// discarded passes here first. A crash test stops the process dead at one of them, in turn,
// to see what a kill at that moment leaves; nothing else sets the hook.

namespace folimar {

struct CommitSteps {
    void (*stopAt)(int step) = nullptr; // called with each step's number, from 1
    int passed = 0;
};
extern CommitSteps commitSteps;

inline void passCommitStep() {
    ++commitSteps.passed;
    if (commitSteps.stopAt != nullptr) commitSteps.stopAt(commitSteps.passed);
}

} // namespace folimar
