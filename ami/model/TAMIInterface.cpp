#include "ami/model/TAMIInterface.h"

namespace ORV {

TAMIInterface::TAMIInterface(const std::string& name) : mName(name) {}

TAMIInterface::~TAMIInterface() = default;

std::string TAMIInterface::FailedInitReason() const
{
    return "AMI_Init returned 0";
}

char* TAMIInterface::HoldText(TextSlot slot, const std::string& text)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return nullptr;
    std::vector<char>& buffer = mTexts[slot];
    if (slot == SLOT_GETWAVE_OUT)
        mPreviousGetWaveText.swap(buffer);
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    // The second buffer, not handed out yet, takes the first text's size: GetWave texts of
    // that size need no allocation from the second call on.
    if (slot == SLOT_GETWAVE_OUT && mPreviousGetWaveText.empty())
        mPreviousGetWaveText.reserve(buffer.size());
    return buffer.data();
}

}  // namespace ORV
