/*
 * Exercises the helpers that fill, merge, copy, count and release the solver's plain C records.
 * The records are built by hand with calloc and malloc and given back through the matching
 * fsvrFree functions, so who owns a nested array is tested along with the field values. Merging
 * writes to both of its arguments, while copying must leave source and destination with separate
 * storage. Output arguments start with a junk value or address where a test must tell an untouched
 * result from a written zero or null.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"

using namespace ORV;

TEST(FsvrSettings, DefaultsOfANewRecord)
{
    FSvrSettings s;
    // The 0x5a fill makes a field that fsvrInitSettings skips read as junk, so the zeros expected
    // below prove a write and not a lucky start value.
    std::memset(&s, 0x5a, sizeof s);
    fsvrInitSettings(&s);
    EXPECT_STREQ(s.modelName, "");
    EXPECT_EQ(s.layerMode, 'L');
    EXPECT_STREQ(s.sweepScale, "log");
    EXPECT_EQ(s.outputForm, 0);
    EXPECT_EQ(s.points, -1);
    EXPECT_EQ(s.fStart, 0.0);
    EXPECT_EQ(s.fStop, 0.0);
    EXPECT_STREQ(s.solver, "");
    EXPECT_EQ(s.mode, 0);
    EXPECT_STREQ(s.optionNone, "NONE");
    EXPECT_STREQ(s.optionOff, "OFF");
    EXPECT_STREQ(s.inductPrecond, "SPARSE");
    EXPECT_EQ(s.inductMaxRegrid, 7);
    EXPECT_EQ(s.inductResidError, 0.001);
    EXPECT_EQ(s.inductRegridThresh, 0.008);
    EXPECT_EQ(s.inductRegridFac, 0.12);
    EXPECT_EQ(s.refineDensity, 0.0);
    EXPECT_EQ(s.minAirHeight, 0.0);
    EXPECT_EQ(s.zeroDcConductance, 0);
}

namespace {

// Differs from an initialised record, which has points -1, layerMode 'L' and inductMaxRegrid 7.
// Starting from zero bytes leaves a merge test with only the values it sets itself.
FSvrSettings Zeroed()
{
    FSvrSettings s;
    std::memset(&s, 0, sizeof s);
    return s;
}

}  // namespace

TEST(FsvrMergeSettings, SetValuesWinAndUnsetOnesAreFilledFromTheKeptRecord)
{
    // a: the new record, b: the kept one.
    FSvrSettings a = Zeroed(), b = Zeroed();
    a.inductMaxRegrid = 3;          // set in a only: b takes it
    b.inductRegridFac = 0.5;        // set in b only: a takes it
    a.refineDensity = 8;            // set in both: a's wins
    b.refineDensity = 2;
    a.leftLimit = -4;               // not above 0 counts as unset: a takes b's
    b.leftLimit = 1.5;
    a.fStop = 1e10;
    b.fStart = 1.0;
    std::strcpy(a.solver, "INDUCT:CUBE");
    std::strcpy(b.modelName, "TL1");
    std::strcpy(a.sweepScale, "LIN");
    std::strcpy(b.sweepScale, "log");
    a.lastByte = 'x';
    // One call updates both records, so the checks look in a for what only b had (inductRegridFac
    // 0.5) and in b for what only a had (fStop 1e10).
    fsvrMergeSettings(&a, &b);
    EXPECT_EQ(a.inductMaxRegrid, 3);
    EXPECT_EQ(b.inductMaxRegrid, 3);
    EXPECT_EQ(a.inductRegridFac, 0.5);
    EXPECT_EQ(b.inductRegridFac, 0.5);
    EXPECT_EQ(a.refineDensity, 8);
    EXPECT_EQ(b.refineDensity, 8);
    EXPECT_EQ(a.leftLimit, 1.5);
    EXPECT_EQ(b.fStop, 1e10);
    EXPECT_EQ(a.fStart, 1.0);
    EXPECT_STREQ(b.solver, "INDUCT:CUBE");
    EXPECT_STREQ(a.modelName, "TL1");
    // Both sides had a sweep scale, so this is the text form of the rule that a's value wins. Its
    // upper case is kept.
    EXPECT_STREQ(b.sweepScale, "LIN");
    EXPECT_EQ(b.lastByte, 'x');
}

TEST(FsvrMergeSettings, ForwardOnlyFieldsModeAndUnmergedFields)
{
    struct Case {
        int32_t aMode, bMode, mode;
    };
    // The pairs holding a 1 end as 1 in both records; those without, even {3, 2}, end as 0. A mode
    // of 2 therefore does not survive a merge, whichever record the merge is read from.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 1}, Case{2, 0, 0}, Case{0, 0, 0}, Case{3, 2, 0}}) {
        FSvrSettings a = Zeroed(), b = Zeroed();
        a.mode = c.aMode;
        b.mode = c.bMode;
        fsvrMergeSettings(&a, &b);
        EXPECT_EQ(a.mode, c.mode) << c.aMode << "," << c.bMode;
        EXPECT_EQ(b.mode, c.mode) << c.aMode << "," << c.bMode;
    }
    FSvrSettings a = Zeroed(), b = Zeroed();
    b.zeroDcConductance = 1;  // only moves forward: a keeps its 0
    b.gcTlModel = 1;
    a.spare = 2.5;            // forward: b takes it
    a.layerMode = 'P';        // never merged
    b.layerMode = 'L';
    a.outputForm = 3;
    b.outputForm = 2;
    // Here the two directions differ: b's 1s must not travel back to a, while a's spare of 2.5
    // must reach b.
    fsvrMergeSettings(&a, &b);
    EXPECT_EQ(a.zeroDcConductance, 0);
    EXPECT_EQ(a.gcTlModel, 0);
    EXPECT_EQ(b.zeroDcConductance, 1);
    EXPECT_EQ(b.spare, 2.5);
    // The two sides hold different non-zero values for layerMode and outputForm, so a copy in
    // either direction would show up here.
    EXPECT_EQ(a.layerMode, 'P');
    EXPECT_EQ(b.layerMode, 'L');
    EXPECT_EQ(a.outputForm, 3);
    EXPECT_EQ(b.outputForm, 2);
}

TEST(FsvrMergeSettings, ARecordMergedWithItselfIsLeftAlone)
{
    FSvrSettings s;
    fsvrInitSettings(&s);
    s.mode = 2;  // the mode rule would turn this into 0
    std::strcpy(s.modelName, "SELF");
    const FSvrSettings before = s;
    fsvrMergeSettings(&s, &s);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    // A null on either side must leave the other record alone. The mode still being 2 afterwards
    // shows that the mode rule was not applied.
    fsvrMergeSettings(nullptr, &s);
    fsvrMergeSettings(&s, nullptr);
    EXPECT_EQ(s.mode, 2);
}

namespace {

// Zero-filled, so the vertex arrays start as null and polyCount as 0. The caller releases the
// record with fsvrFreeConductor. The shape must fit its field including the terminator, because
// strcpy does not check.
FSvrConductor* NewConductor(const char* shape)
{
    auto* c = static_cast<FSvrConductor*>(std::calloc(1, sizeof(FSvrConductor)));
    std::strcpy(c->shape, shape);
    return c;
}

// Gives the conductor malloc'ed copies of the coordinates, which fsvrFreeConductor later releases.
// Only the length of x becomes polyCount, so y must be as long. Call it on a conductor without
// vertices, since arrays already there are not released first.
void SetPoly(FSvrConductor* c, std::vector<double> x, std::vector<double> y)
{
    c->polyCount = static_cast<int16_t>(x.size());
    c->polyX = static_cast<double*>(std::malloc(x.size() * sizeof(double)));
    c->polyY = static_cast<double*>(std::malloc(y.size() * sizeof(double)));
    std::memcpy(c->polyX, x.data(), x.size() * sizeof(double));
    std::memcpy(c->polyY, y.data(), y.size() * sizeof(double));
}

}  // namespace

TEST(FsvrCopyConductor, MissingRecordsGiveCondCopyErr)
{
    FSvrConductor* c = NewConductor("RECTANGLE");
    // The source comes first and the destination second, so in this call c is the destination. Its
    // shape is checked afterwards to show that a refused copy writes nothing there.
    EXPECT_EQ(fsvrCopyConductor(nullptr, c), FSvrCode::CONDCOPY_ERR);
    EXPECT_EQ(fsvrCopyConductor(c, nullptr), FSvrCode::CONDCOPY_ERR);
    EXPECT_EQ(fsvrCopyConductor(nullptr, nullptr), FSvrCode::CONDCOPY_ERR);
    EXPECT_STREQ(c->shape, "RECTANGLE");
    fsvrFreeConductor(c);
}

TEST(FsvrCopyConductor, CopiesEveryFieldAndOwnsItsVertices)
{
    FSvrConductor* src = NewConductor("POLYGON");
    src->signal = 2;
    src->index = 3;
    src->sigma = 5.8e7;
    src->x1 = 1e-4;
    src->y1 = 2e-4;
    src->z1 = 3e-4;
    src->width = 4e-4;
    src->thickness = 3.5e-5;
    src->topWidth = 3e-4;
    src->topOffset = 5e-5;
    src->yExtent = 1.0;
    std::strcpy(src->layer, "L3");
    // The triangle (0,0), (1,0), (1,1). Its last vertex is non-zero in both coordinates, which
    // makes index 2 the useful one to check below.
    SetPoly(src, {0, 1, 1}, {0, 0, 1});

    FSvrConductor* dst = NewConductor("");
    ASSERT_EQ(fsvrCopyConductor(src, dst), 0);
    EXPECT_STREQ(dst->shape, "POLYGON");
    EXPECT_STREQ(dst->layer, "L3");
    EXPECT_EQ(dst->signal, 2);
    EXPECT_EQ(dst->index, 3);
    EXPECT_EQ(dst->sigma, 5.8e7);
    EXPECT_EQ(dst->x1, 1e-4);
    EXPECT_EQ(dst->y1, 2e-4);
    EXPECT_EQ(dst->z1, 3e-4);
    EXPECT_EQ(dst->width, 4e-4);
    EXPECT_EQ(dst->thickness, 3.5e-5);
    EXPECT_EQ(dst->topWidth, 3e-4);
    EXPECT_EQ(dst->topOffset, 5e-5);
    EXPECT_EQ(dst->yExtent, 1.0);
    ASSERT_EQ(dst->polyCount, 3);
    ASSERT_NE(dst->polyX, src->polyX);
    ASSERT_NE(dst->polyY, src->polyY);
    // Changing the source after the copy shows that the vertices were duplicated: the copy still
    // reads 1.0 where the source now reads 99.
    src->polyX[2] = 99;
    EXPECT_EQ(dst->polyX[2], 1.0);
    EXPECT_EQ(dst->polyY[2], 1.0);

    // Copying a rectangle over it releases the old vertices (the leak check sees it).
    FSvrConductor* rect = NewConductor("RECTANGLE");
    rect->polyCount = 3;  // a count without arrays is not a polygon's
    ASSERT_EQ(fsvrCopyConductor(rect, dst), 0);
    EXPECT_EQ(dst->polyX, nullptr);
    EXPECT_EQ(dst->polyY, nullptr);
    // Source and destination are the same record here. It holds no vertices by now, so only the
    // return code is checked.
    EXPECT_EQ(fsvrCopyConductor(dst, dst), 0);
    fsvrFreeConductor(rect);
    fsvrFreeConductor(src);
    fsvrFreeConductor(dst);
}

TEST(FsvrCopyConductor, UnterminatedTextsAreCutNotOverrun)
{
    FSvrConductor* src = NewConductor("");
    // Fills the whole array, terminator included, so a plain string copy would read on into the
    // next field.
    std::memset(src->shape, 'R', sizeof src->shape);
    std::memset(src->layer, 'K', sizeof src->layer);
    FSvrConductor* dst = NewConductor("");
    testing::internal::CaptureStdout();
    EXPECT_EQ(fsvrCopyConductor(src, dst), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::strlen(dst->shape), sizeof dst->shape - 1);
    // Nine letters, because the last byte of the destination field goes to the terminator. The
    // captured output must also name the field that was cut.
    EXPECT_STREQ(dst->layer, "KKKKKKKKK");
    EXPECT_NE(out.find("layer"), std::string::npos);
    fsvrFreeConductor(src);
    fsvrFreeConductor(dst);
}

namespace {

// A data root whose conductor list holds one conductor per (index, signal) pair.
struct Root {
    // Value-initialised so that the list head is null, which is what the case without conductors
    // hands over.
    FSvrData data{};
    explicit Root(const std::vector<std::pair<int32_t, int16_t>>& conductors)
    {
        // Points at the pointer to fill next, first the list head and then the last link's next.
        // The first link needs no special case and the list keeps the order of the pairs.
        FSvrCondLink** tail = &data.conductors;
        for (const auto& [index, signal] : conductors) {
            auto* link = static_cast<FSvrCondLink*>(std::calloc(1, sizeof(FSvrCondLink)));
            link->cond = NewConductor("RECTANGLE");
            link->cond->index = index;
            link->cond->signal = signal;
            *tail = link;
            tail = &link->next;
        }
    }
    // Frees by walking from the head, so a link that a test splices into the list is released too.
    ~Root() { fsvrFreeConductorList(data.conductors); }
};

}  // namespace

TEST(FsvrLineCount, CountsSignalConductorsWhereverReturnConductorsStand)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int16_t>> list;  // (index, signal number)
        int32_t code;
        int32_t n;
    };
    // Signal number 0 marks a return conductor, and n signals must use the numbers 1 to n once
    // each. With {0, 0}, {1, 2} there is one signal, so only number 1 is valid and 2 is refused.
    // Indices must follow the list position: {0, 1}, {2, 2} has index 2 where 1 is due.
    const Case cases[] = {
        {"two signals", {{0, 1}, {1, 2}}, 0, 2},
        {"return first", {{0, 0}, {1, 1}}, 0, 1},
        {"return between", {{0, 1}, {1, 0}, {2, 2}}, 0, 2},
        {"return last", {{0, 1}, {1, 2}, {2, 0}}, 0, 2},
        {"numbered by list position", {{0, 0}, {1, 2}}, FSvrCode::CONDIDX_SKIP, 0},
        {"repeated signal number", {{0, 1}, {1, 1}}, FSvrCode::CONDIDX_SKIP, 0},
        {"negative signal number", {{0, -1}, {1, 1}}, FSvrCode::CONDIDX_SKIP, 0},
        {"index gap", {{0, 1}, {2, 2}}, FSvrCode::CONDIDX_SKIP, 0},
        {"returns only", {{0, 0}, {1, 0}}, FSvrCode::EMPTY_COND, 0},
        {"no conductors", {}, FSvrCode::EMPTY_COND, 0},
    };
    for (const Case& c : cases) {
        Root root(c.list);
        // Starts at -7 so that the 0 expected on failure is known to have been written by the
        // call.
        int32_t n = -7;
        EXPECT_EQ(fsvrLineCount(&root.data, &n), c.code) << c.name;
        EXPECT_EQ(n, c.n) << c.name;
    }
    int32_t n = -7;
    EXPECT_EQ(fsvrLineCount(nullptr, &n), FSvrCode::EMPTY_COND);
    EXPECT_EQ(n, 0);
}

TEST(FsvrLineCount, StopsAtALinkWithoutARecord)
{
    Root root({{0, 1}, {1, 2}});
    auto* empty = static_cast<FSvrCondLink*>(std::calloc(1, sizeof(FSvrCondLink)));
    empty->next = root.data.conductors->next;  // 1 -> empty -> 2
    // The spliced link has a null cond and belongs to the list from here on, so Root's destructor
    // releases it.
    root.data.conductors->next = empty;
    int32_t n = 0;
    // Only the first conductor is read; its signal number 1 is then the only valid one.
    EXPECT_EQ(fsvrLineCount(&root.data, &n), 0);
    EXPECT_EQ(n, 1);
}

TEST(FsvrStack, CopyIsDeepAndKeepsAbsentPlanesAbsent)
{
    auto* s = static_cast<FSvrStack*>(std::calloc(1, sizeof(FSvrStack)));
    s->layerCount = 2;
    s->layers = static_cast<FSvrLayer*>(std::calloc(2, sizeof(FSvrLayer)));
    // Values go in by position: thickness first, er second, tand last. Reordering the fields of
    // FSvrLayer would silently change what these lines set.
    s->layers[0] = {1e-4, 4.3, 0, 0, 0.02};
    s->layers[1] = {2e-4, 3.0, 0, 0, 0.0};
    s->back = static_cast<FSvrPlane*>(std::calloc(1, sizeof(FSvrPlane)));
    *s->back = {3.5e-5, 5.8e7};
    s->length = 0.1;

    FSvrStack* c = fsvrCopyStack(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->layerCount, 2);
    ASSERT_NE(c->layers, s->layers);
    EXPECT_EQ(c->layers[1].thickness, 2e-4);
    EXPECT_EQ(c->layers[0].tand, 0.02);
    ASSERT_NE(c->back, s->back);
    EXPECT_EQ(c->back->sigma, 5.8e7);
    EXPECT_EQ(c->top, nullptr);
    EXPECT_EQ(c->substrate, nullptr);
    EXPECT_EQ(c->length, 0.1);
    c->layers[0].er = 1.0;  // the vacuum copy leaves the original alone
    EXPECT_EQ(s->layers[0].er, 4.3);
    // Both stacks are freed in full, so a layer array or plane shared between them would be
    // released twice.
    fsvrFreeStack(c);
    fsvrFreeStack(s);
    EXPECT_EQ(fsvrCopyStack(nullptr), nullptr);
}

TEST(FsvrRows, AllocationsAreZeroFilledAndSized)
{
    for (int32_t n : {1, 2, 7}) {
        // A non-null junk address, so a call that fails to set the output pointer cannot pass for
        // one that did.
        double** rows = reinterpret_cast<double**>(0x1);
        ASSERT_EQ(fsvrNewRows(n, &rows), 0);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) EXPECT_EQ(rows[i][j], 0.0);
        rows[n - 1][n - 1] = 1.0;  // the last element is inside the allocation
        fsvrFreeRows(n, rows);

        FSvrRlgc* r = nullptr;
        ASSERT_EQ(fsvrNewRlgc(n, &r), 0);
        EXPECT_EQ(r->n, n);
        // A matrix is checked for zeros after the ones before it had their last element set to
        // 2.0, so storage shared between the four would show up in that element.
        for (double** m : {r->R, r->L, r->G, r->C}) {
            ASSERT_NE(m, nullptr);
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) EXPECT_EQ(m[i][j], 0.0);
            m[n - 1][n - 1] = 2.0;
        }
        EXPECT_EQ(fsvrFreeRlgc(r), 0);
    }
    double** rows = reinterpret_cast<double**>(0x1);
    // Zero rows count as success with a null result, whereas fsvrNewRlgc refuses size zero with
    // EMPTY_COND. Both overwrite the junk address with null.
    EXPECT_EQ(fsvrNewRows(0, &rows), 0);
    EXPECT_EQ(rows, nullptr);
    FSvrRlgc* r = reinterpret_cast<FSvrRlgc*>(0x1);
    EXPECT_EQ(fsvrNewRlgc(0, &r), FSvrCode::EMPTY_COND);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(fsvrFreeRlgc(nullptr), 0);
}

TEST(FsvrRows, ClearResultReleasesEveryPointAndEmptiesTheRecord)
{
    FSvrResult res{};
    res.count = 3;
    res.points = static_cast<FSvrRlgc**>(std::calloc(3, sizeof(FSvrRlgc*)));
    res.freqs = static_cast<double*>(std::calloc(3, sizeof(double)));
    ASSERT_EQ(fsvrNewRlgc(2, &res.points[0]), 0);
    ASSERT_EQ(fsvrNewRlgc(2, &res.points[2]), 0);  // a missing point in between is skipped
    fsvrClearResult(&res);
    EXPECT_EQ(res.count, 0);
    EXPECT_EQ(res.points, nullptr);
    EXPECT_EQ(res.freqs, nullptr);
    // A second clear meets count 0 and null arrays and must cope with them.
    fsvrClearResult(&res);
}

TEST(FsvrSortUnique, SortsAndDropsRepeats)
{
    struct Case {
        std::vector<int32_t> in, out;
    };
    const Case cases[] = {
        {{3, 1, 3, 2, 1}, {1, 2, 3}},
        {{5}, {5}},
        {{4, 4, 4}, {4}},
        {{0, -2, 7, -2, 0}, {-2, 0, 7}},
        {{9, 8, 7, 6}, {6, 7, 8, 9}},
    };
    // Taken by value because the sort works in place on c.in.
    for (Case c : cases) {
        int32_t n = fsvrSortUnique(static_cast<int32_t>(c.in.size()), c.in.data());
        // Only the first n entries count: {3, 1, 3, 2, 1} gives n = 3 with 1, 2, 3 in front, and
        // what follows them is not checked.
        EXPECT_EQ(std::vector<int32_t>(c.in.begin(), c.in.begin() + n), c.out);
    }
    EXPECT_EQ(fsvrSortUnique(0, nullptr), 0);
}
