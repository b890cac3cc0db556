#include "fsvr/writers/FSvrModelWriters.h"

#include "foundation/Number.h"
#include "fsvr/writers/FSvrWriterText.h"

namespace ORV {

namespace {

// Blanks and control characters would end the name on the model card.
std::string cardName(const char* name)
{
    std::string out = name ? name : "";
    for (char& c : out)
        if (static_cast<unsigned char>(c) <= ' ' || c == 127) c = '_';
    return out;
}

enum Table { TABLE_L, TABLE_C, TABLE_R, TABLE_G };

// Entry (i, j) of a table at point p, in SI per metre: L nH/cm x 1e-7, C pF/cm x 1e-10, R x 100,
// G per hertz x f x 100 (the DC row: x 100 alone, or 0).
struct TableEntry {
    const FSvrRlgc* p;
    Table t;
    double f;
    bool dc;       // the DC row
    bool zeroDcG;  // the DC row of G is written as zeros
    double operator()(int32_t i, int32_t j) const
    {
        switch (t) {
        case TABLE_L: return p->L[i][j] * 1e-7;
        case TABLE_C: return p->C[i][j] * 1e-10;
        case TABLE_R: return p->R[i][j] * 100.0;
        default:
            if (dc) return zeroDcG ? 0.0 : p->G[i][j] * 100.0;
            return p->G[i][j] * f * 100.0;
        }
    }
};

void appendBlock(std::string& text, int32_t n, const TableEntry& entry)
{
    fsvrAppendLowerTriangle(text, n, "+ ", " %16.8le ", entry);
}

}  // namespace

bool fsvrWriteTableModel(std::string& text, int32_t count, FSvrRlgc* const* points,
                         const double* freqs, const char* name, bool zeroDcConductance)
{
    text.clear();
    if (count < 1 || !points || !freqs || !points[0]) return false;
    const int32_t n = points[0]->n;
    for (int32_t k = 0; k < count; ++k)
        if (!fsvrRlgcComplete(points[k], n)) return false;
    const std::string model = cardName(name);
    const char* m = model.c_str();

    text = fsvrModelHeader() + kFSvrStarLine + "\n\n";
    text += gFormat(".MODEL %s W MODELTYPE=TABLE N=%d\n", m, static_cast<int>(n));
    text += gFormat("+ LMODEL=ORVL_%s CMODEL=ORVC_%s \n", m, m);
    text += gFormat("+ RMODEL=ORVR_%s GMODEL=ORVG_%s\n", m, m);

    // Data points: 1 to count - 1 with two or more points, else point 0.
    const int32_t firstData = count >= 2 ? 1 : 0;
    const char* const letters = "LCRG";
    for (Table t : {TABLE_L, TABLE_C, TABLE_R, TABLE_G}) {
        text += gFormat("\n.MODEL ORV%c_%s SP N=%d VALTYPE=REAL\n", letters[t], m, static_cast<int>(n));
        text += "+ SPACING=POI MATRIX=SYMMETRIC INTERPOLATION=LINEAR EXTRAPOLATION=STEP\n";
        text += "+ DC= \n";
        appendBlock(text, n, TableEntry{points[0], t, 0.0, true, zeroDcConductance});
        if ((t == TABLE_L || t == TABLE_C) && count >= 2) {
            text += "+ INFINITY= \n";
            appendBlock(text, n, TableEntry{points[count - 1], t, freqs[count - 1], false, false});
        }
        text += gFormat("+ DATA=%d\n", static_cast<int>(count >= 2 ? count - 1 : 1));
        for (int32_t k = firstData; k < count; ++k) {
            text += gFormat("+ %le \n", freqs[k]);
            appendBlock(text, n, TableEntry{points[k], t, freqs[k], false, false});
        }
    }
    text += "\n";
    return true;
}

}  // namespace ORV
