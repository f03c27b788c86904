// Calls that ask to wait, inside another call of the server's thread: one
// that comes while a call holds the others back is postponed, and runs once
// that call lets waiters in, without waiting for any other call to come.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/windows.h"
#include "tests/platform_com/local_server_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using j82test::AskSampleNumber;

class PostponedCalls : public j82test::SampleServerTest {};

TEST_F(PostponedCalls, ACallHeldBackByAFirstStepRunsOnceTheCallLetsWaitersInNotAtTheNextCall)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    constexpr LONG kSecondStepMs = 3000;

    std::atomic<bool> twoStepReturned{false};
    std::atomic<HRESULT> twoStepResult{E_FAIL};
    std::thread twoStep([&] {
        ComApartment mta(COINIT_MULTITHREADED);
        CComBSTR text;
        VARIANT in;
        VARIANT out;
        VariantInit(&in);
        VariantInit(&out);
        in.vt = VT_I4;
        in.lVal = kSecondStepMs;
        twoStepResult = hal->Control(kSampleHoldThenLetIn, nullptr, &text, &in, &out);
        VariantClear(&out);
        twoStepReturned = true;
    });
    // The server's thread serves this report inside the first step once it
    // has begun.
    const auto askedAt = Clock::now();
    while (AskSampleNumber(hal, kSampleStepNow) != 1 && Clock::now() - askedAt < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::atomic<bool> heldAnswered{false};
    std::atomic<bool> answeredBeforeTheTwoStepReturned{false};
    std::atomic<LONG> heldAnswer{-1};
    std::thread held([&] {
        ComApartment mta(COINIT_MULTITHREADED);
        heldAnswer = AskSampleNumber(hal, kSampleWhichStep);
        answeredBeforeTheTwoStepReturned = !twoStepReturned.load();
        heldAnswered = true;
    });
    twoStep.join();
    EXPECT_EQ(twoStepResult.load(), S_OK);
    // Run inside the second step, held back once before.
    EXPECT_TRUE(answeredBeforeTheTwoStepReturned.load()) << "the held call was not run when the call let waiters in";
    if (!heldAnswered.load()) {
        // Without a mend it waits for the end of the next call.
        AskSampleNumber(hal, kSampleControlCount);
    }
    held.join();
    EXPECT_EQ(heldAnswer.load(), 12);
}

}  // namespace
