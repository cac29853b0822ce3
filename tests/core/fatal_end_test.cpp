// FatalEnd: the registered end runs with the stage's code and message; without one the
// program ends through DOS with the code.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal_end.h"
#include "tests/support/host_fixture.h"

namespace {

// Carries the code and message out of FatalEnd as an exception, since a normal return would count
// as a failure. One test registers Recording, which throws this; the other registers nothing and
// catches the host's ProgramExit instead.
struct Ended {
    uint8_t code;
    std::string message;
};

// A std::string must not be built from a null pointer, so a null message is recorded as "(none)".
void Recording(uint8_t code, const char* message) { throw Ended{code, message ? message : "(none)"}; }

class FatalEndTest : public quibtest::HostTest {
protected:
    void TearDown() override {
        // The registration outlasts a test, so it is cleared before the next one runs.
        RegisterFatalEnd(nullptr);
        HostTest::TearDown();
    }
};

TEST_F(FatalEndTest, RunsTheRegisteredEnd) {
    RegisterFatalEnd(Recording);
    const struct {
        uint8_t code;
        const char* message;
        const char* seen;
    } cases[] = {{0, nullptr, "(none)"}, {2, "Memory Error allocating modules...", "Memory Error allocating modules..."}};
    for (const auto& c : cases) {
        try {
            FatalEnd(c.code, c.message);
            // Reached only if FatalEnd comes back to its caller.
            FAIL() << "returned";
        } catch (const Ended& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.message, c.seen);
        }
    }
}

TEST_F(FatalEndTest, WithoutOneEndsThroughDos) {
    RegisterFatalEnd(nullptr);
    try {
        FatalEnd(1, "not written");
        FAIL() << "returned";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(Console(), "") << "no console without the shell's end";
}

}  // namespace
