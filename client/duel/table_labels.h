// The words the duel table shows for the ruleset's fixed vocabulary: phases, domains, readiness.
#pragma once

#include <string>
#include <string_view>

#include "client/duel/duel_match.h"
#include "client/duel/duel_vocabulary.h"

namespace lumenfall::duel {

std::string_view phaseLabel(Phase phase);
std::string_view domainLabel(Domain domain);
// A catalogue domain name ("Ember", ...) as its label; empty for a name that is not a domain.
std::string_view domainLabelNamed(std::string_view name);
inline constexpr std::string_view kAnyPowerPoolLabel = "任意";
inline constexpr std::string_view kAnyPowerMatLabel = "通用符能";

inline std::string_view readinessLabel(bool readied) {
  return readied ? "就绪" : "横置";
}
std::string_view legendReadinessLabel(LegendReadiness readiness);

// Joined with "/": the labels of the domains a power requirement accepts.
std::string domainsLabel(const std::vector<Domain>& domains);

}  // namespace lumenfall::duel
