// The scheme's drawing surface: a persistent image of the current zone that
// the full repaint rebuilds from the model and the device painters draw over
// after every poll.
//
// - RepaintProcess: background, the zone's texts, in zone 0 the ports,
//   interfaces and devices, in a display zone (no run) the references.
//   During a run (zone switch, resize) every device is drawn again from its
//   stored LastValues as its family painter drew it after the last poll.
// - The device painters (families::DevicePainter) draw the value overlays in
//   zone 0 and hand the values to the zone-view reference painters elsewhere.
// - RepaintReference draws one reference with a text (its own or a value).
// Every change is reported to the change handler with the rectangle drawn.
// The model is read only; CurrentZone comes from it.
#pragma once

#include "scheme/artwork.h"
#include "scheme/text_layout.h"

#include <families/family_context.h>
#include <project/device_catalogue.h>
#include <project/project_model.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QPainter;

namespace ksv::scheme {

class SchemeCanvas final : public families::DevicePainter {
public:
    using ChangeHandler = std::function<void(const QRect&)>;

    // The model and catalogue must outlive the canvas. size: of the image, and of
    // the view at first.
    SchemeCanvas(const ProjectModel& model, const DeviceCatalogue& catalogue,
                 QSize size = QSize(640, 480));

    void setChangeHandler(ChangeHandler handler) { changed_ = std::move(handler); }

    const QImage& image() const { return image_; }
    // The part of the image the window shows; a stretched background fills it.
    QSize viewSize() const { return view_; }
    const Artwork& artwork() const { return artwork_; }

    // The window shows a new size. The image only grows, so what is drawn at a
    // pixel stays valid when the window shrinks or grows back: the full repaint
    // runs when the image must grow or the zone's background is stretched to the
    // view; otherwise the drawing is already complete.
    void Resize(QSize view, bool runActive);

    // Full repaint of the current zone. runActive: a process runs, so the
    // devices are drawn from their stored values and the references wait for
    // them instead of showing their own texts.
    //
    // Without a run the picture depends on the model alone: it is kept per
    // zone and drawn again only when something it shows has changed (an edit,
    // a loaded project, a font or colour, the size, the run state). During a
    // run everything is drawn: the stored values lie over and under the items
    // of the scheme in list order.
    void RepaintProcess(bool runActive);
    // Whether those pictures are kept (on by default); off, every full repaint
    // draws everything.
    void setKeepsStaticLayer(bool keep);

    // Draws text t over what is drawn (0 is the dialogs' preview slot).
    void RepaintText(int text);

    // Draws reference r (Visible only; 0 is the dialogs' preview slot) with
    // text, or with its own Text when text is empty.
    void RepaintReference(int reference, const QString& text);

    // The zone's background picture as decoded, kept until its bytes change; null when the
    // zone has none or its bytes are no image.
    const QImage* ZoneBackground(int zone);

    // The device painters.
    void PaintGL_66(int device, const QString& text) override;
    void Paint50(int device, const QString& text) override;
    void PaintWF3(int device, const QString& text) override;
    void PaintJE5(int device, const QString& text) override;
    void PaintNK(int device, const std::vector<float>& values) override;
    void PaintGL_66_Off(int device, const QString& marker) override;

private:
    class Painting;

    // What lies under each reference without fill (the zone's background and
    // texts), taken at the full repaint: the reference is drawn on it again.
    struct Underlay {
        int zone = -1;
        QRect box;
        QImage pixels;
    };
    // Everything a full repaint without a run depends on (besides the artwork).
    struct StaticKey {
        QSize image;
        QSize stretchedTo;
        FontLook defaultFont;
        ZoneSettings zone;
        std::vector<PortRecord> ports;
        std::vector<ObjectRecord> objects;
        std::vector<TextRecord> texts;
        std::vector<ReferenceRecord> references;
        bool operator==(const StaticKey&) const = default;
    };
    struct StaticLayer {
        StaticKey key;
        QImage image;
        std::map<int, Underlay> underlays;
    };

    StaticKey CurrentStaticKey() const;
    // The full repaint as drawn without the kept pictures.
    void DrawEverything(bool runActive);

    bool IsDevice(int index) const;
    bool BackgroundStretched() const;
    QFont DefaultFont() const;

    void DrawBackground(QPainter& painter);
    void DrawTexts(QPainter& painter);
    void DrawText(QPainter& painter, const TextRecord& text);
    void DrawPorts(QPainter& painter);
    void DrawObjects(QPainter& painter, bool storedValues);
    void DrawInterface(QPainter& painter, const ObjectRecord& interface);
    void DrawDevice(QPainter& painter, int device);
    void DrawUnlistedDevice(QPainter& painter, const ObjectRecord& device);
    void DrawPicture(QPainter& painter, const ObjectRecord& device);
    void DrawLineFromInterface(QPainter& painter, const ObjectRecord& device);
    void DrawReferences(QPainter& painter);
    void TakeUnderlays();
    void DrawReference(QPainter& painter, int reference, const QString& text);
    void DrawStoredValues(QPainter& painter, int device);

    // Painters on an open painter; each returns with the device drawn.
    void DrawValues(QPainter& painter, int device, const std::vector<GlyphSpot>& spots);
    void DrawMultiValue(QPainter& painter, int device, const QString& text);
    void DrawSingleValue(QPainter& painter, int device, const QString& text);
    void DrawCounter(QPainter& painter, int device, const QString& text);
    void DrawValveMonitor(QPainter& painter, int device, const QString& text);
    void DrawDiscreteInputs(QPainter& painter, int device, const std::vector<float>& values);
    void DrawOffMark(QPainter& painter, int device, const QString& marker);

    // The zone-view reference painters: RefGL_66 and RefWF3 (one item per
    // channel), Ref50 (the whole text), RefNK, RefGL_66_Off.
    void RefItems(QPainter& painter, int device, const QString& text, bool counterMarkers);
    void Ref50(QPainter& painter, int device, const QString& text);
    void RefNK(QPainter& painter, int device, const std::vector<float>& values);
    void RefGL_66_Off(QPainter& painter, int device, const QString& marker);
    template <typename TextOf> void ForZoneReferences(QPainter& painter, int device, TextOf textOf);

    void MarkChanged(const QRect& rect);

    const ProjectModel& model_;
    Artwork artwork_;
    QImage image_;
    QSize view_;
    std::map<int, Underlay> underlays_; // of the current zone
    ChangeHandler changed_;
    QRect dirty_;
    TextBoxCache textBoxes_;

    struct CachedBackground {
        QByteArray
            bytes; // keeps the model's bytes alive, so a pointer match means the same picture
        QImage image;
        QImage stretched;
    };
    std::map<int, CachedBackground> backgrounds_;

    bool keepsStaticLayer_ = true;
    std::map<int, StaticLayer> staticLayers_; // per zone
};

} // namespace ksv::scheme
