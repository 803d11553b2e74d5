// What the scheme cannot draw as stored, found once when a project is opened
// so the window can say what it skipped: pictures without artwork, items out of
// reach of any window, zone backgrounds that are no image, unusable font
// sizes, references on missing devices. Nothing is changed: the
// project keeps every value and saves it again as read.
#pragma once

#include "scheme/artwork.h"

#include <project/project_model.h>

#include <QImage>
#include <QSize>
#include <QStringList>

namespace ksv::scheme {

// Items whose box starts this far right or down are beyond any screen.
inline constexpr int kFarCoordinate = 8192;

// One line per kind of problem (Russian, for the operator); empty when the
// scheme draws as stored.
QStringList CheckScheme(const ProjectModel& model, const Artwork& artwork);
// The zone backgrounds among them that cannot be shown, each with its reason.
QStringList PictureProblems(const ProjectModel& model);

} // namespace ksv::scheme

namespace ksv::scheme {

// Size of a picture that shows everything drawn in a zone (with a margin),
// at least 320 x 240 and at most kFarCoordinate on each side.
QSize SchemeExtent(const ProjectModel& model, int zone);
// The same with the zone's background already decoded (null when none is shown), for a
// window that keeps it decoded and asks at every full repaint.
QSize SchemeExtent(const ProjectModel& model, int zone, const QImage* picture);

} // namespace ksv::scheme
