// Ownership modes, the current port of each thread, thread end, the global settings
// and the error getters, through the exported functions on fake lines.

#include "library_fixture.h"
#include "serial_port.h"

#include <thread>

namespace talisk::io::testing {
namespace {

// Exercises the exported functions in both ownership modes and checks the codes they return
// against the events that the fake bus records. The frame builder makes answers from address 16, a
// test loads them into the bus responder, and the small read helpers send a request through
// whatever port is current for the calling thread. A second helper runs a call on a fresh thread
// and joins it, which shows what another thread sees and what is left once it has ended. In thread
// mode a port belongs to its thread; in API mode it belongs to a numbered slot that all threads
// share.
std::string AnswerText(std::uint16_t hash, std::vector<std::uint8_t> data) {
    return EncodeFrameText(hash, false, 16, 0, data.data(), static_cast<int>(data.size()));
}

// A raw read of "rEAd" at address 16 on the current port.
std::int32_t RawRead() {
    std::uint8_t data[TALISK_IO_DATA_BUFFER_SIZE] = {};
    std::int32_t length = 0;
    return TaliskIO(16, 0, 1, "rEAd", data, &length);
}

// Goes through a typed read instead of the raw call, so both routes can be checked for the same
// missing-port code. The value is dropped because callers compare the result code alone.
std::int32_t ReadUIntOnCurrentPort() {
    std::int32_t value = 0;
    return ReadUInt(16, 0, "rEAd", &value, -1);
}

// Runs the callable on a new thread and hands back its result. The join comes before the return,
// so whatever the library does at thread end has finished when the caller checks the bus. The
// result is default-constructed first, so the callable must return a value and not void.
template <typename F> auto OnOtherThread(F&& f) {
    decltype(f()) result{};
    std::thread thread([&] { result = f(); });
    thread.join();
    return result;
}

using ThreadModeTest = FakeLibraryTest;
using ApiModeTest = FakeLibraryTest;
using SettingsTest = FakeLibraryTest;
using ErrorGetterTest = FakeLibraryTest;

TEST_F(ThreadModeTest, OpenUseAndClose) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    EXPECT_EQ(bus->openLines, 1);
    // Answers with hash 0x8784 are accepted as replies to "rEAd"; tests that want the device to
    // report an error use kDeviceErrorHash instead.
    bus->responder = FrameReplies({{AnswerText(0x8784, {1})}});
    EXPECT_EQ(RawRead(), 0);
    EXPECT_EQ(ClosePort(), 0);
    EXPECT_EQ(bus->openLines, 0);
    EXPECT_EQ(RawRead(), -2);
    EXPECT_EQ(ClosePort(), 0); // nothing to close
}

TEST_F(ThreadModeTest, PortNumberRangeAndSecondOpen) {
    // Port numbers run from 0 to 255. Both neighbours of that range are refused before any line is
    // opened, hence no Open event.
    EXPECT_EQ(OpenPort(256, 2, 0, 1, 0, 1), -1);
    EXPECT_EQ(OpenPort(-1, 2, 0, 1, 0, 1), -1);
    EXPECT_EQ(bus->Count(FakeEventKind::Open), 0);

    ASSERT_EQ(OpenDefaultPort(3), 0);
    bus->ClearEvents();
    // A thread that owns port 3 gets -4 for any second open here, serial or converter, even with
    // another number, and the bus is not touched.
    EXPECT_EQ(OpenDefaultPort(4), -4);
    EXPECT_EQ(LN7_Open(4), -4);
    EXPECT_TRUE(bus->events.empty());
}

TEST_F(ThreadModeTest, OpenFailureIsMinusOne) {
    bus->openFails = true;
    // In thread mode a line that cannot be opened gives -1, the same code as a bad port number;
    // API mode tells the two apart with -5.
    EXPECT_EQ(OpenDefaultPort(), -1);
    EXPECT_EQ(RawRead(), -2);
}

TEST_F(ThreadModeTest, EachThreadHasItsOwnPort) {
    ASSERT_EQ(OpenDefaultPort(0), 0);
    EXPECT_EQ(OnOtherThread([] { return RawRead(); }), -2);
    // The second thread opens and closes its own port while this thread still holds port 0. An
    // open failure would come back as the result and fail the comparison with 0.
    EXPECT_EQ(OnOtherThread([] {
                  const std::int32_t opened = OpenDefaultPort(1);
                  return opened == 0 ? ClosePort() : opened;
              }),
              0);
}

TEST_F(ThreadModeTest, ThreadEndClosesItsPort) {
    // The lambda leaves port 2 open on purpose. The single Close event must come from the end of
    // the thread.
    EXPECT_EQ(OnOtherThread([] { return OpenDefaultPort(2); }), 0);
    EXPECT_EQ(bus->openLines, 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Close), 1);
}

TEST_F(ThreadModeTest, ClosePortRefusesAConverterPort) {
    ASSERT_EQ(LN7_Open(0), 0);
    // A converter port is the wrong kind for both ClosePort and a serial read, so each reports -2
    // as if no port were open. The line stays open until LN7_Close.
    EXPECT_EQ(ClosePort(), -2);
    EXPECT_EQ(RawRead(), -2);
    EXPECT_EQ(LN7_Close(), 0);
    EXPECT_EQ(bus->openLines, 0);
}

TEST_F(ThreadModeTest, ApiOnlyFunctionsAreRefused) {
    // Without slots there is nothing to set up or select: SetupPort has its own code -6, while
    // SelectPort answers -1.
    EXPECT_EQ(SetupPort(0, 2, 0, 1, 0, 1), -6);
    EXPECT_EQ(SelectPort(0), -1);
}

TEST_F(ApiModeTest, ModeSwitchClosesEveryPortOnEveryThread) {
    ASSERT_EQ(OpenDefaultPort(0), 0);
    std::int32_t handedOut = 0;
    // A plain std::thread is used because ASSERT_EQ needs a function returning void, which
    // OnOtherThread cannot store a result for. A failed assertion leaves only this lambda, not the
    // test.
    std::thread other([&] {
        ASSERT_EQ(OpenDefaultPort(1), 0);
        // Handing the port out detaches it from the thread, so thread end does not close it and
        // the mode switch has a port without an owner to deal with.
        handedOut = RS485FromThread();
    });
    other.join();
    EXPECT_EQ(bus->openLines, 2); // the handed-out port outlives its thread

    // An unknown mode and a switch to the mode already in force must both leave the two lines
    // open; only a real change closes them.
    EXPECT_EQ(SetApiMode(2), -1);
    EXPECT_EQ(bus->openLines, 2);
    EXPECT_EQ(SetApiMode(0), 0); // already thread mode
    EXPECT_EQ(bus->openLines, 2);

    EXPECT_EQ(SetApiMode(1), 0);
    EXPECT_EQ(bus->openLines, 0);
    // This thread still had port 0 as its current port when the switch closed it. Later calls must
    // find no port instead of using the closed one.
    EXPECT_EQ(ReadUIntOnCurrentPort(), -2);
    EXPECT_EQ(RawRead(), -2);
    EXPECT_EQ(LastErrorText(), "Не открыт порт");
}

TEST_F(ApiModeTest, SecondSwitchToTheSameModeKeepsPorts) {
    ASSERT_EQ(SetApiMode(1), 0);
    ASSERT_EQ(OpenDefaultPort(7), 0);
    EXPECT_EQ(SetApiMode(1), 0);
    EXPECT_EQ(bus->openLines, 1);
    bus->responder = FrameReplies({{AnswerText(0x8784, {1})}});
    EXPECT_EQ(RawRead(), 0);

    // The switch back closes the slots as well, so port 7 does not turn into a thread port.
    EXPECT_EQ(SetApiMode(0), 0);
    EXPECT_EQ(bus->openLines, 0);
    EXPECT_EQ(RawRead(), -2);
}

TEST_F(ApiModeTest, OpenCodes) {
    ASSERT_EQ(SetApiMode(1), 0);
    EXPECT_EQ(OpenDefaultPort(256), -1);
    ASSERT_EQ(OpenDefaultPort(5), 0);
    // An occupied slot gives -4 to every caller, its opener and other threads alike, because slots
    // are shared by the process.
    EXPECT_EQ(OpenDefaultPort(5), -4);
    EXPECT_EQ(OnOtherThread([] { return OpenDefaultPort(5); }), -4);
    bus->openFails = true;
    EXPECT_EQ(OpenDefaultPort(6), -5);
    // A thread may open several slots; the last one opened is its current port.
    bus->openFails = false;
    EXPECT_EQ(OpenDefaultPort(6), 0);
    EXPECT_EQ(bus->openLines, 2);
}

TEST_F(ApiModeTest, SelectPortAndPortsOutliveTheirThreads) {
    ASSERT_EQ(SetApiMode(1), 0);
    // Selecting checks only the number: 300 is out of range and gives -2, while slot 5 is accepted
    // although a read through it then finds no port.
    EXPECT_EQ(SelectPort(300), -2);
    EXPECT_EQ(SelectPort(5), 0); // an empty slot is selectable
    EXPECT_EQ(ReadUIntOnCurrentPort(), -2);

    EXPECT_EQ(OnOtherThread([] { return OpenDefaultPort(9); }), 0);
    EXPECT_EQ(bus->openLines, 1); // still open after its thread ended
    ASSERT_EQ(SelectPort(9), 0);
    bus->responder = FrameReplies({{AnswerText(0x8784, {1})}});
    EXPECT_EQ(RawRead(), 0);
    EXPECT_EQ(ClosePort(), 0);
    EXPECT_EQ(bus->openLines, 0);
    // Closing again is an error in API mode, unlike thread mode, where ClosePort with nothing open
    // returns 0.
    EXPECT_EQ(ClosePort(), -2);
    // Another thread that selected the slot finds it empty now.
    EXPECT_EQ(OnOtherThread([] {
                  SelectPort(9);
                  return RawRead();
              }),
              -2);
}

TEST_F(ApiModeTest, ClosePortNeedsASerialPort) {
    ASSERT_EQ(SetApiMode(1), 0);
    EXPECT_EQ(ClosePort(), -2);
    ASSERT_EQ(LN7_Open(3), 0);
    EXPECT_EQ(ClosePort(), -2);
    EXPECT_EQ(LN7_Close(), 0);
}

TEST_F(ApiModeTest, SetupPortReconfiguresTheSlot) {
    ASSERT_EQ(SetApiMode(1), 0);
    EXPECT_EQ(SetupPort(4, 8, 1, 1, 2, 1), -2); // empty slot
    EXPECT_EQ(SetupPort(400, 8, 1, 1, 2, 1), -2);
    ASSERT_EQ(OpenDefaultPort(4), 0);
    bus->ClearEvents();

    EXPECT_EQ(SetupPort(4, 8, 1, 1, 2, 1), 0);
    // Setting up closes the old line and opens a new one, so one Close and one Configure event are
    // expected. The slot stays current, and its read time-out is recomputed, 264 here against 315
    // for a default port.
    EXPECT_EQ(bus->Count(FakeEventKind::Close), 1);
    const auto configure = bus->EventsOf(FakeEventKind::Configure);
    ASSERT_EQ(configure.size(), 1u);
    EXPECT_EQ(configure[0].settings.baud, 115200u);
    EXPECT_EQ(configure[0].settings.parity, Parity::Even);
    EXPECT_EQ(CurrentSerialPort()->ReadTimeout(), 264u);
}

TEST_F(ApiModeTest, FailedSetupLeavesTheSlotClosedUntilClosedOrSetUp) {
    ASSERT_EQ(SetApiMode(1), 0);
    ASSERT_EQ(OpenDefaultPort(4), 0);
    bus->openFails = true;
    // The old line is closed before the new one is tried. A failure therefore leaves the slot
    // occupied by a port without a line, and calls through it return -2.
    EXPECT_EQ(SetupPort(4, 2, 0, 1, 0, 1), -1);
    EXPECT_EQ(bus->openLines, 0);
    EXPECT_EQ(RawRead(), -2);
    EXPECT_EQ(SetDbgIndication(1), -2);
    EXPECT_EQ(LastErrorText(), "Неверный аргумент");

    bus->openFails = false;
    EXPECT_EQ(SetupPort(4, 2, 0, 1, 0, 1), 0);
    EXPECT_EQ(bus->openLines, 1);
    bus->openFails = true;
    EXPECT_EQ(SetupPort(4, 2, 0, 1, 0, 1), -1);
    EXPECT_EQ(ClosePort(), 0); // a closed port can still be released
    // The code -5 shows that ClosePort freed the slot: an occupied slot would have answered -4
    // before the failing open was tried.
    EXPECT_EQ(OpenDefaultPort(4), -5);
}

TEST_F(ApiModeTest, ThreadEndOnlyForgetsTheOwner) {
    ASSERT_EQ(SetApiMode(1), 0);
    ASSERT_EQ(OpenDefaultPort(1), 0);
    // The other thread makes port 1 current and ends. In thread mode that would close the line;
    // here the slot stays open and usable from this thread.
    EXPECT_EQ(OnOtherThread([] { return SelectPort(1); }), 0);
    EXPECT_EQ(bus->openLines, 1);
    bus->responder = FrameReplies({{AnswerText(0x8784, {1})}});
    EXPECT_EQ(RawRead(), 0);
}

TEST_F(SettingsTest, RetryCountLimits) {
    EXPECT_EQ(GetMaxRetriesGlobal(), 1);
    // The accepted range is 0 to 20, starting at 1. A refused value leaves the previous count in
    // force.
    EXPECT_EQ(SetMaxRetriesGlobal(21), -1);
    EXPECT_EQ(SetMaxRetriesGlobal(-1), -1);
    EXPECT_EQ(GetMaxRetriesGlobal(), 1);
    EXPECT_EQ(SetMaxRetriesGlobal(20), 0);
    EXPECT_EQ(GetMaxRetriesGlobal(), 20);
    EXPECT_EQ(SetMaxRetriesGlobal(0), 0);
    EXPECT_EQ(GetMaxRetriesGlobal(), 0);
}

TEST_F(SettingsTest, RetryCountAppliesToOpenPorts) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    ASSERT_EQ(SetMaxRetriesGlobal(4), 0);
    EXPECT_EQ(RawRead(), -102);
    // Four repetitions after the first request make five writes. The port was opened before the
    // change, so the count is read at the exchange and not at the open.
    EXPECT_EQ(bus->Count(FakeEventKind::Write), 5);
}

TEST_F(SettingsTest, ExtraTimeoutIsReadWhenAPortOpens) {
    const std::int32_t earlier =
        OnOtherThread([] { return OpenDefaultPort(1) == 0 ? RS485FromThread() : 0; });
    ASSERT_NE(earlier, 0);
    EXPECT_EQ(SetTimeout(500), 0);
    EXPECT_EQ(GetTimeout(), 500);
    ASSERT_EQ(OpenDefaultPort(0), 0);
    // The 500 set above is added to the base value of 315, giving 815.
    EXPECT_EQ(CurrentSerialPort()->ReadTimeout(), 815u);
    // This thread's own port is released first, so that the handed-out one can take its place as
    // the current port.
    ASSERT_EQ(ClosePort(), 0);

    // The port opened before the change keeps its time-out.
    ASSERT_EQ(RS485ToThread(earlier), 0);
    EXPECT_EQ(CurrentSerialPort()->ReadTimeout(), 315u);
    // Negative values are accepted and returned unchanged.
    EXPECT_EQ(SetTimeout(-40), 0);
    EXPECT_EQ(GetTimeout(), -40);
}

TEST_F(ErrorGetterTest, WithoutAPort) {
    EXPECT_EQ(GetDeviceLastErr(), -2);
    EXPECT_EQ(GetExtendedLastErr(), -2);
    EXPECT_EQ(SetDbgIndication(1), -2);
    EXPECT_EQ(LastErrorText(), "Не открыт порт");
    LastErrToStr(nullptr); // does nothing
}

TEST_F(ErrorGetterTest, DeviceErrorOfTheLastExchange) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    EXPECT_EQ(LastErrorText(), "Операция завершилась успешно");
    // Each read uses up one of these answers, although the retry count starts at 1: a device error
    // ends the exchange at once, since a repetition would take the next answer.
    bus->responder = FrameReplies({{AnswerText(kDeviceErrorHash, {40})},
                                   {AnswerText(kDeviceErrorHash, {9})},
                                   {AnswerText(kDeviceErrorHash, {})},
                                   {AnswerText(0x8784, {})}});
    EXPECT_EQ(RawRead(), -104);
    EXPECT_EQ(GetDeviceLastErr(), 40);
    EXPECT_EQ(LastErrorText(), "Не найден дескриптор");
    EXPECT_EQ(RawRead(), -104);
    // Code 9 has no text of its own and falls back to the number, printed in hexadecimal. An error
    // answer without data counts as -1 and so appears as FFFFFFFF.
    EXPECT_EQ(LastErrorText(), "Прибор вернул nErr: 9");
    EXPECT_EQ(RawRead(), -104);
    EXPECT_EQ(GetDeviceLastErr(), -1);
    EXPECT_EQ(LastErrorText(), "Прибор вернул nErr: FFFFFFFF");
    EXPECT_EQ(RawRead(), 0);
    // A successful exchange does not clear the device error of the one before, so -1 remains. The
    // next read finds no answer left, gives -102 and sets it to 0.
    EXPECT_EQ(GetDeviceLastErr(), -1);
    EXPECT_EQ(GetExtendedLastErr(), 0);
    EXPECT_EQ(RawRead(), -102);
    EXPECT_EQ(GetDeviceLastErr(), 0);
    EXPECT_EQ(LastErrorText(), "Устройство не отвечает");
}

TEST_F(ErrorGetterTest, ExceptionKeyExplainsMinus105) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    // A Float24 read answered with an exception sets the key and -105.
    bus->responder = FrameReplies(
        {{AnswerText(0x8784, {0xFD, 0x07, 0x00})}, {AnswerText(0x8784, {0xF0, 0x0D, 0x00})}});
    float value = 0;
    EXPECT_EQ(ReadFloat24(16, 0, "rEAd", &value, -1), -105);
    // The key is the low 12 bits of the first two data bytes: FD 07 gives 0x0D07, F0 0D gives
    // 0x00D, which is 13. A key without a known text is shown as a number.
    EXPECT_EQ(GetExtendedLastErr(), 0x0D07);
    EXPECT_EQ(LastErrorText(), "Исключительная ситуация: D07");
    EXPECT_EQ(ReadFloat24(16, 0, "rEAd", &value, -1), -105);
    EXPECT_EQ(GetExtendedLastErr(), 13);
    EXPECT_EQ(LastErrorText(), "Обрыв датчика.");
}

TEST_F(ErrorGetterTest, LastErrToStrOfAThreadWithoutPortIgnoresOtherThreads) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    // Leaves a time-out error on this thread's port. The other thread has no port and must get the
    // text for that case, not this error.
    RawRead();
    EXPECT_EQ(OnOtherThread([] { return LastErrorText(); }), "Не открыт порт");
}

TEST_F(ErrorGetterTest, DebugFlagsAreSetOnTheCurrentPort) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    EXPECT_EQ(SetDbgIndication(0x14), 0);
    EXPECT_EQ(CurrentSerialPort()->DebugFlags(), 0x14);
}

} // namespace
} // namespace talisk::io::testing
