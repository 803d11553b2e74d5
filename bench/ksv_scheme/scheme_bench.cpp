// The full repaint of a scheme with 300 devices, 200 texts and 100 references on a
// 1920 x 1080 surface (goal: median within one 60 Hz frame, 16 ms), and one device's
// overlay after a poll (goal: under 1 ms). Each reports its median against its goal; the
// full repaints also against drawing everything anew in the same rounds (what a repaint
// cost before the picture of a zone was kept), and the cost of merely clearing the surface.
#include <scheme/scheme_canvas.h>
#include <scheme/scheme_fonts.h>

#include <project/device_catalogue.h>

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDevices = 300;
constexpr int kTexts = 200;
constexpr int kReferences = 100;
const QSize kSurface(1920, 1080);

// A scheme with a device of every polled type in turn, texts of several lines and
// references with graphs spread over the five display zones.
ksv::ProjectModel LargeScheme(const ksv::DeviceCatalogue& catalogue) {
    // The interface is appended as object 1 and the devices follow as objects 2 to 301. The
    // devices' Num = 1 and the references' Num = 2 + r both rely on that order.
    ksv::ProjectModel model;
    model.DefaultFont = ksv::scheme::DefaultSchemeFont();
    ksv::PortRecord port;
    port.Num = 1;
    port.Visible = true;
    port.Left = 10;
    port.Top = 10;
    port.Width = 34;
    port.Height = 14;
    model.Ports.append(port);
    ksv::ObjectRecord interface;
    interface.Typ = QStringLiteral("RS485");
    interface.Text = QStringLiteral("Адаптер\rLN8");
    interface.Num = -1;
    interface.Visible = true;
    interface.Left = 60;
    interface.Top = 10;
    interface.Width = 70;
    interface.Height = 28;
    model.Objects.append(interface);
    std::vector<int> slots;
    // Catalogue slots count from 1 and may have gaps, which show as an empty Typ and are passed
    // over. At least one slot must be filled, since the device loop takes a remainder by
    // slots.size().
    for (int s = 1; s <= catalogue.lastSlot(); ++s) {
        if (!catalogue[s].Typ.isEmpty()) {
            slots.push_back(s);
        }
    }
    for (int d = 0; d < kDevices; ++d) {
        // Copying the catalogue entry brings the type's own properties along; the lines below set
        // just what differs per device.
        ksv::ObjectRecord device = catalogue[slots[static_cast<std::size_t>(d) % slots.size()]];
        device.Num = 1;
        device.Visible = true;
        // Twenty columns by fifteen rows: device 45 is in column 5, row 2, at 590, 176. The last
        // column starts at 1822 and the last row at 992, so every device starts on the surface.
        device.Left = static_cast<std::int16_t>(150 + (d % 20) * 88);
        device.Top = static_cast<std::int16_t>(40 + (d / 20) * 68);
        // Eight values, each ended by a carriage return, mixing numbers with dashes and dots in
        // place of a number.
        device.LastValues =
            QStringLiteral("12.3 \r-4.5 \r100 \r . . . .\r----\r0.0  \r7.0  \r8.8  \r");
        model.Objects.append(device);
    }
    for (int t = 0; t < kTexts; ++t) {
        ksv::TextRecord text;
        text.Text = QStringLiteral("Участок № %1: насосная станция, линия подачи воды").arg(t);
        // Ten columns by twenty rows over the same area as the devices, so the repaint has
        // overlapping items to draw.
        text.Left = static_cast<std::int16_t>((t % 10) * 190);
        text.Top = static_cast<std::int16_t>((t / 10) * 52);
        text.Width = 170;
        text.Height = 40;
        text.Alignment = static_cast<std::int16_t>(t % 3);
        text.ZalVisible = t % 2 == 0;
        text.ZalColor = ksv::RgbColor(240, 240, 255);
        text.RamVisible = true;
        text.Font = ksv::scheme::DefaultSchemeFont();
        // Sizes run through 9, 10, 11 and 12, so the texts cannot be drawn with a single font.
        // Alignment and background vary in the same way, with periods of three and two.
        text.Font.FontSize = 9.0F + static_cast<float>(t % 4);
        model.Texts.append(text);
    }
    for (int r = 0; r < kReferences; ++r) {
        ksv::ReferenceRecord reference;
        reference.Visible = true;
        reference.Text = QStringLiteral("Температура: # °C");
        // References 0 to 99 name objects 2 to 101, the first hundred devices.
        reference.Num = static_cast<std::int16_t>(2 + r);
        reference.Channel = 1;
        reference.Frame = 1;
        reference.Left = static_cast<std::int16_t>((r % 7) * 270 + 10);
        reference.Top = static_cast<std::int16_t>((r / 7) * 75 + 10);
        reference.Width = 200;
        reference.Height = 30;
        reference.ZalVisible = true;
        reference.ZalColor = ksv::kColorWhite;
        reference.RamVisible = true;
        reference.Font = ksv::scheme::DefaultSchemeFont();
        // Runs through the Graph values 0 to 5, so no single kind of graph decides the result.
        reference.Graph = static_cast<std::int16_t>(r % 6);
        reference.GraphPoint = 50;
        reference.GraphColor = ksv::kColorBlue;
        reference.ValColor = ksv::kColorGrey;
        reference.MinVisible = true;
        reference.MaxVisible = true;
        reference.DrawTimeGrid = true;
        reference.Diapason1 = true;
        reference.Value1 = 10;
        reference.Value2 = 20;
        reference.Value3 = ksv::kLowerLimitUnset;
        reference.Value4 = ksv::kUpperLimitUnset;
        // Fills points 1 to 60 and leaves element 0 alone; the tail ends at 60 and the head is set
        // to 1 afterwards. Values run from 11 (i = 9) to 19 (i = 8), inside the limits 10 and 20.
        // A step of 1 / 86400 is one second in a time counted in days.
        for (int i = 1; i <= 60; ++i) {
            reference.GraphTail = static_cast<std::int16_t>(i);
            reference.GraphValues[static_cast<std::size_t>(i)] = 15 + (i % 9) - 4;
            reference.GraphTimes[static_cast<std::size_t>(i)] = 45000.5 + i / 86400.0;
        }
        reference.GraphHead = 1;
        model.References.append(reference);
    }
    return model;
}

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the two middle values: 60 samples give the 31st, and {1, 2, 3, 4} gives 3. No samples
// give 0.
double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// Gives the floor that a repaint of this surface cannot be expected to beat. The image is made
// once outside the timing, while starting and ending the painter is counted in each sample.
double ClearSurfaceMs() {
    QImage image = ksv::scheme::MakeSchemeImage(kSurface.width(), kSurface.height());
    std::vector<double> samples;
    for (int i = 0; i < 50; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        painter.end();
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return Median(samples);
}

// Takes a steady_clock point, so an adjustment of the system time during a run does not distort
// the figure.
double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Full repaints of one zone; runActive draws the stored values as during a run. Each round
// draws the frame as the window does (the picture kept per zone without a run) and, as the
// baseline, by drawing everything, one after the other on two canvases.
void Repaint(benchmark::State& state, int zone, bool runActive) {
    const ksv::DeviceCatalogue catalogue;
    ksv::ProjectModel model = LargeScheme(catalogue);
    // Set before the first repaint, so that the layer kept by `canvas` is made for the zone being
    // measured.
    model.CurrentZone = zone;
    ksv::scheme::SchemeCanvas canvas(model, catalogue, kSurface);
    ksv::scheme::SchemeCanvas everything(model, catalogue, kSurface);
    // The one difference between the two canvases; kept_ratio therefore shows the effect of the
    // static layer alone.
    everything.setKeepsStaticLayer(false);
    canvas.RepaintProcess(runActive); // pictures, fonts and the static layer made once
    everything.RepaintProcess(runActive);
    std::vector<double> samples;
    std::vector<double> baseline;
    // Timing both canvases in the same round exposes them to the same load on the machine, which
    // keeps their ratio steadier than two separate loops would.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        everything.RepaintProcess(runActive);
        baseline.push_back(MsSince(start));
        start = std::chrono::steady_clock::now();
        canvas.RepaintProcess(runActive);
        const double ms = MsSince(start);
        // The library is given the time of `canvas` alone, in seconds. The baseline repaint in the
        // same iteration stays out of its figures and is reported through the counters.
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    const double median = Median(samples);
    const double full = Median(baseline);
    const double clear = ClearSurfaceMs();
    state.counters["median_ms"] = median;
    state.counters["everything_ms"] = full;
    state.counters["clear_ms"] = clear;
    // Below 1 the goal is met: a median of 8 ms gives 0.5. For kept_ratio, below 1 means that
    // keeping the layer is faster than drawing everything.
    state.counters["frame_ratio"] = median / 16.0;
    state.counters["kept_ratio"] = median / full;
    std::printf("full repaint, zone %d%s: median %.2f ms as drawn, %.2f ms drawing everything "
                "(ratio %.2f); goal 16 ms (ratio %.2f); clearing the surface alone %.2f ms\n",
                zone, runActive ? " during a run" : "", median, full, median / full, median / 16.0,
                clear);
}

void BM_FullRepaintWholeScheme(benchmark::State& state) {
    Repaint(state, 0, false);
}
// UseManualTime makes the library take the value from SetIterationTime; otherwise it would also
// count the baseline repaint. The fixed 60 iterations give every median the same number of
// samples.
BENCHMARK(BM_FullRepaintWholeScheme)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FullRepaintWholeSchemeDuringRun(benchmark::State& state) {
    Repaint(state, 0, true);
}
BENCHMARK(BM_FullRepaintWholeSchemeDuringRun)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FullRepaintZoneWithReferences(benchmark::State& state) {
    Repaint(state, 1, false);
}
BENCHMARK(BM_FullRepaintZoneWithReferences)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FullRepaintZoneWithReferencesDuringRun(benchmark::State& state) {
    Repaint(state, 1, true);
}
BENCHMARK(BM_FullRepaintZoneWithReferencesDuringRun)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One poll's drawing: an eight-channel device's picture and values.
void BM_DeviceOverlayAfterPoll(benchmark::State& state) {
    const ksv::DeviceCatalogue catalogue;
    ksv::ProjectModel model = LargeScheme(catalogue);
    // Finds the first GL66 among the objects, which count from 1. The loop ends as soon as gl66 is
    // no longer 0; a scheme without that type would leave it at 0, so the catalogue must contain
    // it.
    int gl66 = 0;
    for (int i = 1; i <= model.Objects.count() && gl66 == 0; ++i) {
        gl66 = model.Objects[i].Typ == QLatin1String("GL66") ? i : 0;
    }
    ksv::scheme::SchemeCanvas canvas(model, catalogue, kSurface);
    // Puts the finished scheme under the overlay and keeps what is made on first use out of the
    // timed loop.
    canvas.RepaintProcess(false);
    // The two sets differ in all eight channels, so alternating between them gives every paint new
    // text in each channel.
    const QString values[] = {
        QStringLiteral("12.3 \r45.6 \r78.9 \r-1.5 \r100 \r----\r . . . .\r0.0  \r"),
        QStringLiteral("12.4 \r45.5 \r79.0 \r-1.4 \r101 \r1.0  \r2.0  \r0.1  \r")};
    std::vector<double> samples;
    int k = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        canvas.PaintGL_66(gl66, values[k++ % 2]);
        // Kept in seconds for SetIterationTime and turned into milliseconds for the median.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000.0);
    }
    const double median = Median(samples);
    state.counters["median_ms"] = median;
    state.counters["goal_ratio"] = median / 1.0;
    std::printf("one device's overlay: median %.3f ms (goal under 1 ms)\n", median);
}
BENCHMARK(BM_DeviceOverlayAfterPoll)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// What the bad input of 10,000 texts costs a full repaint.
void BM_FullRepaintTenThousandTexts(benchmark::State& state) {
    const ksv::DeviceCatalogue catalogue;
    ksv::ProjectModel model;
    for (int t = 0; t < 10000; ++t) {
        ksv::TextRecord text;
        text.Text = QStringLiteral("Текст № %1 с переносом строк").arg(t);
        // The remainders scatter the texts without a random generator, so every run draws the same
        // scheme. Text 100 lands at 3700 % 1900 = 1800 and 5300 % 1060 = 0. Tops take just twenty
        // values, as 1060 is 20 * 53, and positions repeat after 1900 texts, which stacks them
        // five or six deep. Taking the remainder before the cast keeps the value within 16 bits.
        text.Left = static_cast<std::int16_t>((t * 37) % 1900);
        text.Top = static_cast<std::int16_t>((t * 53) % 1060);
        text.Width = 80;
        text.Height = 30;
        text.Font = ksv::scheme::DefaultSchemeFont();
        model.Texts.append(text);
    }
    ksv::scheme::SchemeCanvas canvas(model, catalogue, kSurface);
    // No repaint comes before this loop, so the first of the five iterations also carries whatever
    // the canvas makes once. The library's own timing is used here.
    for (auto _ : state) {
        canvas.RepaintProcess(false);
    }
}
BENCHMARK(BM_FullRepaintTenThousandTexts)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Lets the benchmark run without a display yet respects a platform chosen by the caller. It
    // has to come before QGuiApplication, which picks its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // Comes before the benchmarks run, because their models take their fonts from
    // DefaultSchemeFont.
    ksv::scheme::InstallSchemeFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
