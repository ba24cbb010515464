/*
 * Carries out the nesting guard's bookkeeping. Enter checks depth before budget, and only an
 * admitted play spends its cost and deepens. Leave undoes one level.
 */
#include "codec/PclMacros.h"

namespace pclmacro {

void TNestingGuard::SetBudget(std::uint64_t budget) {
    budget_ = budget;
    refused_ = false;
}

TAdmission TNestingGuard::Enter(std::uint64_t cost) {
    if (depth_ >= maxDepth_)
        return TAdmission::TooDeep;
    if (cost > budget_) {
        const bool again = refused_;
        refused_ = true;
        return again ? TAdmission::StillOverBudget : TAdmission::OverBudget;
    }
    budget_ -= cost;
    ++depth_;
    return TAdmission::Admitted;
}

void TNestingGuard::Leave() {
    // Keeps depth from going below zero when Leave comes without a matching admission.
    if (depth_ > 0)
        --depth_;
}

} // namespace pclmacro
