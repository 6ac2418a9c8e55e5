// The override group's words against a scripted ECU that refuses them or
// does not answer: a refused word is said in the group and sent once per
// click, never again by the refresh; a word the ECU never answered goes
// again once when it answers after being silent.
#include "link/ECUBridge.h"
#include "link/ScriptedLine.h"
#include "monitor/ECUDataUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kOverrideRegister = 4202;

class OverrideWords : public testing::Test {
protected:
    void SetUp() override
    {
        ecu.Attach(*script);
        ASSERT_TRUE(bridge.Connect("COM1"));
        Tick();
        ASSERT_TRUE(bridge.Mirror().Has(EcuResponding));
    }

    // One poll tick as far as this window is concerned.
    void Tick()
    {
        bridge.PollCycle();
        window->RefreshEcuData();
    }

    int OverrideWrites() const
    {
        return static_cast<int>(std::count_if(
            ecu.requests.begin(), ecu.requests.end(), [](const ScriptedEcu::Request& r) {
                return r.function == 6 && r.first == kOverrideRegister;
            }));
    }

    // Every write of the override word is answered by reply(request).
    void AnswerOverrideWith(std::function<std::vector<Bytes>(const Bytes&)> reply)
    {
        ecu.tamper = [reply](const Bytes& req, std::vector<Bytes> normal) {
            const int reg = (req[2] << 8) | req[3];
            return req[1] == 6 && reg == kOverrideRegister ? reply(req) : normal;
        };
    }

    std::shared_ptr<LineScript> script = std::make_shared<LineScript>();
    ScriptedEcu ecu;
    TBigECU bridge{ScriptedFactory(script)};
    std::unique_ptr<TECUData> window = std::make_unique<TECUData>(bridge);
};

TEST_F(OverrideWords, ARefusedWordIsShownAndSentOncePerClickNotPerTick)
{
    // "Illegal data value": the ECU answers and does not take the word.
    AnswerOverrideWith([](const Bytes&) { return std::vector<Bytes>{WithCrc({1, 0x86, 0x03})}; });
    window->Override->click();
    const int perClick = OverrideWrites();
    EXPECT_GE(perClick, 1);
    EXPECT_FALSE(window->OverrideStatus->isHidden());
    EXPECT_EQ(window->OverrideStatus->text(), QStringLiteral("Refused by the ECU"));
    EXPECT_FALSE(window->OutputWordsUnconfirmed());

    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(OverrideWrites(), perClick) << "the refresh sent the refused word again";

    window->Aux[0]->click();
    EXPECT_EQ(OverrideWrites(), 2 * perClick);

    // Taken at last: the note goes.
    ecu.tamper = nullptr;
    window->Aux[0]->click();
    EXPECT_TRUE(window->OverrideStatus->isHidden());
    EXPECT_EQ(ecu.regs[kOverrideRegister], 0x8000);
}

TEST_F(OverrideWords, AnUnansweredWordGoesAgainOnceWhenTheEcuAnswersAfterASilence)
{
    AnswerOverrideWith([](const Bytes&) { return std::vector<Bytes>{}; });
    window->Override->click();
    const int perClick = OverrideWrites();
    EXPECT_TRUE(window->OutputWordsUnconfirmed());
    EXPECT_EQ(window->OverrideStatus->text(),
              QStringLiteral("No answer: sent again when the ECU answers"));

    // The ECU still answers everything else: no word is repeated per tick.
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(OverrideWrites(), perClick);

    // It falls silent (the override is released) and comes back: the words
    // go once more, and once taken nothing is repeated.
    bridge.Mirror().Set(EcuResponding, false);
    window->RefreshEcuData();
    const int afterRelease = OverrideWrites();
    EXPECT_GT(afterRelease, perClick);
    ecu.tamper = nullptr;
    Tick();
    ASSERT_TRUE(bridge.Mirror().Has(EcuResponding));
    // One send that the ECU takes (a single-register write goes out twice).
    EXPECT_EQ(OverrideWrites(), afterRelease + 2);
    EXPECT_FALSE(window->OutputWordsUnconfirmed());
    EXPECT_EQ(ecu.regs[kOverrideRegister], 0x0000);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(OverrideWrites(), afterRelease + 2);
}

}  // namespace
