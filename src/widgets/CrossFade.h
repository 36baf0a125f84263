#pragma once

#include <QPixmap>

class QVariantAnimation;
class QWidget;

// Cross-fades between what a container showed (a snapshot) and what it shows now. The snapshot
// is laid over the container and fades out (ease-in) while `incoming`, when given, fades in
// (ease-out). Input goes to the live views underneath throughout.
namespace CrossFade {

// The running animation; it deletes itself, the overlay and the incoming view's effect when done.
QVariantAnimation* start(QWidget* container, const QPixmap& outgoing, QWidget* incoming, int durationMs);

} // namespace CrossFade
