// The full repaint from the picture kept per zone against drawing everything: the demo plant
// as written to disk and read back, with texts, zone backgrounds, an unlisted device, a
// device drawn over another, stored values of every kind (markers and a switched-off device
// included) and filled graph rings. Every zone, before and during a run, again after edits,
// must come out pixel for pixel as drawing everything.
#include <demo_plant.h>

#include <scheme/scheme_canvas.h>
#include <scheme/scheme_fonts.h>

#include <project/device_catalogue.h>
#include <project/project_file.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ksv::scheme {
namespace {

class NoPorts final : public PortProbe {
public:
    bool canOpen(int) override { return false; }
};

QByteArray Picture(QSize size, const QColor& colour, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int x = 0; x < size.width(); x += 7) {
        image.setPixelColor(x, x % size.height(), Qt::black);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class StaticLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(demo::WriteDemoPlant(dir.path()), QString());
        const FontTextMeasurer measurer(ToQFont(DefaultSchemeFont()));
        const InterfaceTypeTable interfaces(measurer);
        NoPorts ports;
        (void)ProjectFile(catalogue, interfaces, ports, measurer)
            .ReadFile(model, dir.filePath(QStringLiteral("plant.ksv")));
        ASSERT_GT(model.Objects.count(), 20);

        model.Zones[0].Picture = Picture({300, 200}, QColor(230, 240, 255), "BMP");
        model.Zones[1].Picture = Picture({120, 90}, QColor(255, 240, 200), "PNG");
        model.Zones[1].StretchPicture = true;
        // A device of a type no family polls, and one drawn half over its neighbour.
        ObjectRecord unlisted = model.Objects[demo::device::kBoilerGl70];
        unlisted.Typ = QStringLiteral("XX99");
        unlisted.Top = static_cast<std::int16_t>(unlisted.Top + 300);
        model.Objects.append(unlisted);
        ObjectRecord over = model.Objects[demo::device::kFl42];
        over.Left = static_cast<std::int16_t>(over.Left + over.Width / 2);
        over.Top = static_cast<std::int16_t>(over.Top + 5);
        model.Objects.append(over);

        // Texts in the whole scheme and two display zones, filled and framed or not, one under
        // a device.
        for (int t = 0; t < 6; ++t) {
            TextRecord text;
            text.Text = QStringLiteral("Участок № %1: насосная станция, линия подачи").arg(t);
            text.Frame = static_cast<std::int16_t>(t % 3);
            text.Left = static_cast<std::int16_t>(20 + t * 150);
            text.Top = static_cast<std::int16_t>(t == 5 ? model.Objects[demo::device::kGl50].Top
                                                        : 600 + t * 20);
            text.Width = 140;
            text.Height = 40;
            text.Alignment = static_cast<std::int16_t>(t % 3);
            text.ZalVisible = t % 2 == 0;
            text.ZalColor = RgbColor(240, 240, 255);
            text.RamVisible = t % 3 != 1;
            text.RamColor = RgbColor(0, 0, 128);
            text.Font = DefaultSchemeFont();
            text.Font.FontSize = 9.0F + static_cast<float>(t);
            model.Texts.append(text);
        }

        // Stored values as the last poll left them, and graphs with points.
        for (int i = 1; i <= model.Objects.count(); ++i) {
            ObjectRecord& record = model.Objects[i];
            if (record.isInterface()) {
                continue;
            }
            static const QString kValues[] = {
                QStringLiteral("12.3 \r-4.5 \r100 \r . . . .\r----\r0.0  \r7.0  \r8.8  \r"),
                QStringLiteral(" "), QStringLiteral("X"),
                QStringLiteral("1\r0\r1\r1\r0\r0\r1\r0\r1\r0\r1\r1\r")};
            record.LastValues = kValues[i % 4];
        }
        model.Objects[demo::device::kGl61].IsSwitchedOff = true;
        for (int r = 1; r <= model.References.count(); ++r) {
            ReferenceRecord& reference = model.References[r];
            for (int i = 1; i <= 40; ++i) {
                reference.GraphTail = static_cast<std::int16_t>(i);
                reference.GraphValues[static_cast<std::size_t>(i)] = 15 + (i * r) % 9 - 4;
                reference.GraphTimes[static_cast<std::size_t>(i)] = 45000.5 + i / 86400.0;
            }
            reference.GraphHead = 1;
        }
    }

    // Every zone, drawn from the kept layer and without it, the canvases visiting the zones in
    // the same order; `kept` stays the same canvas throughout.
    void ExpectSameAsDrawingEverything(SchemeCanvas& kept, bool running, const std::string& when) {
        for (int zone : {0, 1, 2, 3, 4, 5, 0, 2}) {
            model.CurrentZone = zone;
            SchemeCanvas everything(model, catalogue, kept.image().size());
            everything.setKeepsStaticLayer(false);
            everything.RepaintProcess(running);
            kept.RepaintProcess(running);
            ASSERT_EQ(kept.image(), everything.image())
                << when << ", zone " << zone << (running ? " during a run" : "");
        }
    }

    QTemporaryDir dir;
    DeviceCatalogue catalogue;
    ProjectModel model;
};

TEST_F(StaticLayerTest, EveryZoneIsDrawnAsDrawingEverythingDrawsIt) {
    for (bool running : {false, true, false}) {
        SchemeCanvas kept(model, catalogue, {1300, 900});
        ExpectSameAsDrawingEverything(kept, running, "as read");
    }
}

// Between the frames of a run the values change; edits change what the layer shows, and the
// next repaint shows them, before or during a run.
TEST_F(StaticLayerTest, ChangesShowInTheNextRepaint) {
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"new values",
         [&] {
             model.Objects[demo::device::kBoilerGl70].LastValues = QStringLiteral("99.9 \r1.0  \r");
             model.Objects[demo::device::kWf3].LastValues = QStringLiteral(" ");
         }},
        {"a text moved",
         [&] { model.Texts[1].Left = static_cast<std::int16_t>(model.Texts[1].Left + 40); }},
        {"a text's colour", [&] { model.Texts[2].Font.FontColor = RgbColor(200, 0, 0); }},
        {"a device moved",
         [&] {
             ObjectRecord& device = model.Objects[demo::device::kGl50];
             device.Top = static_cast<std::int16_t>(device.Top + 30);
         }},
        {"an interface's caption",
         [&] { model.Objects[1].Text = QStringLiteral("Новый\rадаптер"); }},
        {"a port hidden", [&] { model.Ports[1].Visible = !model.Ports[1].Visible; }},
        {"a reference's frame",
         [&] { model.References[1].RamVisible = !model.References[1].RamVisible; }},
        {"a zone's background",
         [&] {
             model.Zones[2].Picture = Picture({200, 150}, Qt::cyan, "BMP");
         }},
        {"the default font", [&] { model.DefaultFont.FontSize += 2; }},
    };
    for (bool running : {false, true}) {
        SchemeCanvas kept(model, catalogue, {1300, 900});
        ExpectSameAsDrawingEverything(kept, running, "as read");
        for (const auto& [name, change] : changes) {
            change();
            ExpectSameAsDrawingEverything(kept, running, name);
        }
        kept.Resize({1500, 1000}, running);
        ExpectSameAsDrawingEverything(kept, running, "after a resize");
    }
}

} // namespace
} // namespace ksv::scheme
