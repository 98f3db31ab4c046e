#include "platform/commit_steps.hpp"

namespace folimar {

CommitSteps commitSteps;

} // namespace folimar
