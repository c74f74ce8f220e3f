// The texts of what a step of the engine ends with.
#include "engine/detail/kxResultTexts.h"

#include "base/kxAddedTexts.h"

namespace kx {

std::string StoppedOnRequest() { return GetAddedText(AddedText::StoppedOnRequest); }

std::string SecondAttemptSuffix() { return ". " + GetAddedText(AddedText::SecondAttempt); }

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

std::string ErrorText(TkxLocalizedStringID headline, const std::string& detail) {
    return GetLocalizedString(headline) + "\r\n" + detail;
}

}  // namespace kx
