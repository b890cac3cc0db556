// What the check says of a file: messages of four severities, each naming the file and line and
// whose fault it is, written to a sink (the checker counts and keeps them).
#pragma once

#include <string>

namespace ORV {

// Whose fault a message tells: the file's frame ([IBIS Ver], [Component] and what it holds, the
// file's end), or a [Model], [Submodel] or [Model Selector] by name (a [Pin] row's fault is the
// fault of the model it names).
struct TIbsOwner {
    enum TKind { FRAME, MODEL, SUBMODEL, SELECTOR };
    TKind kind = FRAME;
    std::string name;
    // An NA typ entry of a table row: the typ corner skips the row, the other corners keep it.
    bool typGap = false;
};

struct TIbsFault {
    unsigned long line = 0;
    std::string text;  // as written: "ERROR (<file>, line <n>) - <text>"
    TIbsOwner owner;
};

// Where the parse of a file writes its messages.
class TIbsMessages {
public:
    enum TSeverity { BUG, ERROR, WARNING, CAUTION };
    // One message: "<SEVERITY> (<file>, line <n>) - <text>"; a bug or error is a fault of owner.
    virtual void Message(TSeverity severity, const std::string& file, unsigned long line,
                         const std::string& text, const TIbsOwner& owner = TIbsOwner()) = 0;

protected:
    ~TIbsMessages() = default;
};

} // namespace ORV
