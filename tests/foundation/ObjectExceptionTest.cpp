/*
 * Checks the error and memory base of the library: class identifiers, TException and its throw
 * helpers, allocation through a TMemMgr, and the gGuarded wrappers that turn exceptions into a
 * result. TException is thrown as a pointer, so a catch block here owns the object and deletes it
 * after its checks. Several tests change state of the whole process, namely the logger, the buffer
 * of std::cerr and the new-handler, and put it back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>

#include "foundation/Guard.h"
#include "foundation/TCfgObject.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "foundation/TMemMgr.h"
#include "foundation/TObject.h"

using namespace ORV;

namespace {

// Adds just a Validate that returns true, enough to have an object of a derived class for the
// identifier checks.
class TPlainCfg : public TCfgObject {
public:
    TPlainCfg() : TCfgObject(1, 0, nullptr) {}
    bool Validate() override { return true; }
};

// Plays an exhausted manager: Alloc returns null for any size, so the failure path runs without
// using up real memory.
class TFailingMgr : public TMemMgr {
public:
    int calls = 0;
    void* Alloc(std::size_t) override { ++calls; return nullptr; }
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
};

// Hands out the same 64-byte buffer for each request, so only one block can be in use at a time.
// The max_align_t alignment suits any ordinary type, and lastSize shows what size really reached
// the manager.
class TBufferMgr : public TMemMgr {
public:
    alignas(std::max_align_t) unsigned char buffer[64];
    std::size_t lastSize = 0;
    void* Alloc(std::size_t size) override { lastSize = size; return buffer; }
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
};

// A new-handler is a plain function pointer and cannot carry state, so the count has to be a
// global.
int gHandlerCalls = 0;
// Returns without freeing memory or throwing. The standard operator new would call such a handler
// again and again, but the manager form is expected to call it once and then throw.
void CountingHandler() { ++gHandlerCalls; }

}  // namespace

TEST(TObjectTest, ClassIdentifiersAndIsA)
{
    TObject obj;
    TPlainCfg cfg;
    struct Case { const TObject* o; int classId; bool isA1; bool isA9; };
    // A derived object answers to its own identifier and to that of its base: cfg is a 9 and also
    // a 1, while obj is only a 1.
    const Case cases[] = {{&obj, 1, true, false}, {&cfg, 9, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.o->ClassId(), c.classId);
        EXPECT_EQ(c.o->IsA(1), c.isA1);
        EXPECT_EQ(c.o->IsA(9), c.isA9);
        EXPECT_FALSE(c.o->IsA(2));
    }
    EXPECT_EQ(obj.EchoInt(-12345), -12345);
    std::ostringstream os;
    os << obj << cfg;
    EXPECT_EQ(os.str(), "");
}

TEST(TExceptionTest, ConstructionCopyAndLocation)
{
    // Null texts are replaced by "N/A?", which differs from the "N/A" of a location that was
    // simply not given, so the two can be told apart.
    TException nullTexts(nullptr, nullptr, 7);
    EXPECT_STREQ(nullTexts.what(), "N/A?");
    EXPECT_STREQ(nullTexts.Location(), "N/A?");
    EXPECT_EQ(nullTexts.Code(), 7);

    TException e("boom", "N/A", -1);
    e.SetLocation("Unit", 42);
    EXPECT_STREQ(e.Location(), "Unit");
    EXPECT_EQ(e.Code(), 42);
    e.SetLocation(nullptr, 3);
    EXPECT_STREQ(e.Location(), "N/A?");

    TException copy(e);
    EXPECT_STREQ(copy.what(), "boom");
    EXPECT_NE(copy.what(), e.what());  // owned copy
    TException other("x");
    other = e;
    // Self-assignment must not release the text before copying it; the checks below would then
    // read freed memory.
    other = other;
    EXPECT_STREQ(other.what(), "boom");
    EXPECT_EQ(other.Code(), 3);
    EXPECT_STREQ(TException("m").Location(), "N/A");
    EXPECT_EQ(TException("m").Code(), -1);
}

TEST(TExceptionTest, ThrowHelperCarriesUnitAndLine)
{
    try {
        ORV_THROW("bad thing");
        FAIL();
    } catch (TException* e) {
        EXPECT_STREQ(e->what(), "bad thing");
        EXPECT_STREQ(e->Location(), "ObjectExceptionTest.cpp");
        // Only the sign of the line number is checked, so adding lines above does not break the
        // test. The location is the bare file name without its directory.
        EXPECT_GT(e->Code(), 0);
        delete e;
    }
}

TEST(TExceptionTest, FatalHelperLogsThenThrowsWithLocation)
{
    TLogger::Shutdown();
    std::ostringstream capture;
    TLogger::Instance().SetSecondStream(&capture);
    std::ostringstream err;
    // From here std::cerr writes into a local stream. The old buffer has to return on both ways
    // out, before err is destroyed; FAIL leaves the function, so the restore comes ahead of it.
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    try {
        // The argument itself contains %s. It has to be inserted as plain text; a second
        // formatting pass over the message would look for an argument that does not exist.
        ORV_FATAL("cannot open %s", "x%sy.dat");
        std::cerr.rdbuf(old);
        FAIL();
    } catch (TException* e) {
        std::cerr.rdbuf(old);
        EXPECT_STREQ(e->what(), "F cannot open x%sy.dat");
        EXPECT_STREQ(e->Location(), "ObjectExceptionTest.cpp");
        EXPECT_GT(e->Code(), 0);
        delete e;
    }
    EXPECT_EQ(err.str(), "F cannot open x%sy.dat\n");
    EXPECT_EQ(capture.str(), "F cannot open x%sy.dat\n");
    // The logger was given the address of capture, a local, so it is shut down before that stream
    // goes out of scope.
    TLogger::Shutdown();
}

TEST(TMemMgrTest, AllocationForms)
{
    // Null manager: the global heap, distinct blocks even for size 0.
    void* a = operator new(0, static_cast<TMemMgr*>(nullptr));
    void* b = operator new(0, static_cast<TMemMgr*>(nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // These forms are called by hand because a delete expression has no way to pass the manager
    // along.
    operator delete(a, static_cast<TMemMgr*>(nullptr));
    operator delete(b, static_cast<TMemMgr*>(nullptr));
    void* arr = operator new[](0, static_cast<TMemMgr*>(nullptr));
    ASSERT_NE(arr, nullptr);
    operator delete[](arr, static_cast<TMemMgr*>(nullptr));

    TBufferMgr mgr;
    void* p = operator new(0, &mgr);
    EXPECT_EQ(p, mgr.buffer);
    // A request for 0 bytes is raised to 1 before it reaches the manager.
    EXPECT_EQ(mgr.lastSize, 1u);
    operator delete(p, &mgr);  // a manager's block is not released to the heap
    int* q = new (&mgr) int(5);
    EXPECT_EQ(static_cast<void*>(q), mgr.buffer);
}

TEST(TMemMgrTest, FailingManagerThrowsAfterNewHandler)
{
    // handlerCalls is the number expected for one allocation, not for the whole case.
    struct Case { bool handler; int handlerCalls; };
    const Case cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        TFailingMgr mgr;
        gHandlerCalls = 0;
        // The new-handler is also global to the process, so the previous one is kept and set again
        // after both forms have run.
        std::new_handler old = std::set_new_handler(c.handler ? CountingHandler : nullptr);
        // Form 0 is the single-object operator and form 1 the array one; both have to fail with
        // the same text, location and code.
        for (int form = 0; form < 2; ++form) {
            gHandlerCalls = 0;
            try {
                if (form == 0)
                    (void)operator new(16, &mgr);
                else
                    (void)operator new[](16, &mgr);
                ADD_FAILURE() << "no exception";
            } catch (TException* e) {
                EXPECT_STREQ(e->what(), "TMemMgr::new: Out of memory.");
                EXPECT_STREQ(e->Location(), "TMemMgr");
                EXPECT_EQ(e->Code(), 52);
                delete e;
            }
            EXPECT_EQ(gHandlerCalls, c.handlerCalls);
        }
        std::set_new_handler(old);
    }
}

// Every C boundary runs through this one catch list: each kind reaches the boundary's handler
// with its text, and a handler that throws still leaves a failure.
TEST(GuardTest, TellsTheBoundaryWhatItCaught)
{
    struct Case {
        int kind;
        TCaught::TKind caught;
        const char* text;
    };
    // A null TException pointer is still reported as ORV_EXCEPTION, with an empty text.
    // std::bad_alloc has its own kind although it derives from std::exception, so it has to be
    // recognised before the general case.
    const Case cases[] = {{0, TCaught::ORV_EXCEPTION, "texc"}, {1, TCaught::ORV_EXCEPTION, ""},
                          {2, TCaught::TEXT, "plain string"}, {3, TCaught::TEXT, "c text"},
                          {4, TCaught::NO_MEMORY, "std::bad_alloc"},
                          {5, TCaught::STANDARD, "runtime"}, {6, TCaught::UNKNOWN, "unknown exception"}};
    for (const Case& c : cases) {
        TCaught got;
        bool standardSeen = false;
        const bool ok = gGuarded([&] {
            switch (c.kind) {
            case 0: throw new TException("texc");
            case 1: throw static_cast<TException*>(nullptr);
            case 2: throw std::string("plain string");
            case 3: throw "c text";
            case 4: throw std::bad_alloc();
            case 5: throw std::runtime_error("runtime");
            default: throw 42;
            }
        }, &got, [&](const TCaught& k) { standardSeen = k.standard != nullptr; });
        EXPECT_FALSE(ok) << c.kind;
        EXPECT_EQ(got.kind, c.caught) << c.kind;
        EXPECT_EQ(got.text, c.text) << c.kind;
        EXPECT_EQ(standardSeen, c.kind == 4 || c.kind == 5) << c.kind;
    }
    EXPECT_FALSE(gGuarded([] { throw 1; }, nullptr, [](const TCaught&) { throw new TException("h"); }));
    EXPECT_EQ(gGuardedValue<int>(-1, [] { return 7; }, gIgnoreCaught), 7);
    // The explicit int return type is needed because a lambda that only throws would be deduced as
    // void. The first argument, -1, is the value returned when something was caught.
    EXPECT_EQ(gGuardedValue<int>(-1, []() -> int { throw std::string("x"); }, gIgnoreCaught), -1);
}

TEST(GuardTest, CatchesEveryKind)
{
    struct Case { int kind; const char* text; };
    const Case cases[] = {{0, "texc"}, {1, "plain string"}, {2, "runtime"}, {3, "unknown exception"}};
    for (const Case& c : cases) {
        // This form takes a string instead of a TCaught and receives only the text, without the
        // kind.
        std::string what;
        const bool ok = gGuarded([&] {
            switch (c.kind) {
            case 0: throw new TException("texc");
            case 1: throw std::string("plain string");
            case 2: throw std::runtime_error("runtime");
            default: throw 42;
            }
        }, &what);
        EXPECT_FALSE(ok);
        EXPECT_EQ(what, c.text);
    }
    EXPECT_TRUE(gGuarded([] {}));
}
