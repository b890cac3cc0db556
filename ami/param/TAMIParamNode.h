// One parenthesised item of an AMI parameter string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORV {

struct TAMIParamNode {
    enum Kind {
        KIND_BOOLEAN = 0,
        KIND_FLOAT = 1,
        KIND_INTEGER = 2,
        KIND_BOOLEAN_LIST = 3,
        KIND_FLOAT_LIST = 4,
        KIND_INTEGER_LIST = 5,
        KIND_TEXT_LIST = 6,
        KIND_TEXT = 7,
        KIND_TABLE = 8,
        KIND_GROUP = 9,
    };

    // As written (case kept).
    std::string name;
    int32_t kind = KIND_TEXT;
    double realValue = 0.0;
    // Integer value; Booleans hold 1 or 0.
    int32_t intValue = 0;
    // A leaf's text behind its name; a group's is empty until a lookup fills it from DEFAULT.
    std::string valueText;
    // Groups only, in text order.
    std::vector<std::unique_ptr<TAMIParamNode>> subNodes;
    // Place in creation order within one parse (root 0); -1 once a lookup returned the node.
    int32_t sequence = 0;

    TAMIParamNode() = default;
    TAMIParamNode(const TAMIParamNode&) = delete;
    TAMIParamNode& operator=(const TAMIParamNode&) = delete;
    // Releases the items below one after another, not by recursion: a tree of any depth ends on
    // any stack.
    ~TAMIParamNode()
    {
        std::vector<std::unique_ptr<TAMIParamNode>> below = std::move(subNodes);
        while (!below.empty()) {
            std::unique_ptr<TAMIParamNode> node = std::move(below.back());
            below.pop_back();
            for (auto& sub : node->subNodes)
                below.push_back(std::move(sub));
            node->subNodes.clear();
        }
    }

    bool IsGroup() const { return kind == KIND_GROUP; }
};

}  // namespace ORV
