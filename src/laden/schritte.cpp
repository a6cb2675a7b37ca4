/*
 * Turns a download's byte counts into progress reports of one step, the form with a fixed text
 * wrapping it in a function and delegating to the general one.
 */
#include "laden/schritte.hpp"

#include <utility>

namespace vilm {

BeimLaden ladefortschritt(SchrittMelder melde, std::function<std::string(std::uint64_t)> text,
                          double bis) {
  return [melde, text = std::move(text), bis](std::uint64_t geladen,
                                              std::optional<std::uint64_t> gesamt) {
    melde(SchrittZustand::Laeuft, text(geladen), ladeanteil(geladen, gesamt, bis));
  };
}

BeimLaden ladefortschritt(SchrittMelder melde, std::string text, double bis) {
  return ladefortschritt(
      melde, [text = std::move(text)](std::uint64_t) { return text; }, bis);
}

}  // namespace vilm
