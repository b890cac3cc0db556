/*
 * Sends the parser's messages on with a line, an owner and a text that names that owner. The short
 * Msg fills in the open section as owner, while FrameError passes an empty one for faults of the
 * file's frame.
 */
#include "cmlib/ibis/kit/parse/TIbsParser.h"

namespace ORV {

TIbsOwner TIbsParser::Of(TIbsOwner::TKind kind, const std::string& name)
{
    TIbsOwner o;
    o.kind = kind;
    o.name = name;
    return o;
}

void TIbsParser::Msg(TIbsMessages::TSeverity s, const std::string& text, unsigned long line, const TIbsOwner& owner)
{
    mMessages.Message(s, mName, line ? line : mLine, Labelled(owner, text), owner);
}

std::string TIbsParser::Labelled(const TIbsOwner& owner, const std::string& text)
{
    const std::string label = Label(owner);
    // A text that already starts with the label is left alone; otherwise owner "drv" turns "Enable
    // x" into "[Model] drv: Enable x".
    const bool named = label.empty() || text.compare(0, label.size(), label) == 0;
    return named ? text : label + ": " + text;
}

std::string TIbsParser::Label(const TIbsOwner& o)
{
    switch (o.kind) {
    case TIbsOwner::MODEL: return "[Model] " + o.name;
    case TIbsOwner::SUBMODEL: return "[Submodel] " + o.name;
    case TIbsOwner::SELECTOR: return "[Model Selector] " + o.name;
    default: return std::string();
    }
}

void TIbsParser::Msg(TIbsMessages::TSeverity s, const std::string& text, unsigned long line)
{
    Msg(s, text, line, Owner());
}

void TIbsParser::FrameError(const std::string& text, unsigned long line)
{
    Msg(TIbsMessages::ERROR, text, line, TIbsOwner());
}

} // namespace ORV
