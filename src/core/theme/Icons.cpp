/*
 * Builds line icons as SVG text and renders them in a requested colour, either as a QIcon that
 * draws itself at the size asked for or as a finished pixmap. The function body supplies the
 * shapes, Icons::svg wraps them in a group that carries colour, opacity and fill, and QSvgRenderer
 * draws the result. SvgIconEngine::pixmap and Icons::pixmap both go through drawnOnce, which keeps
 * rendered pixmaps in the application-wide QPixmapCache, while SvgIconEngine::paint renders afresh
 * on each call.
 */
#include "core/theme/Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {
// The pixmap kept under `key`, drawn by `draw` on a transparent one of `pixels` the first time.
template <typename Draw> QPixmap drawnOnce(const QString& key, const QSize& pixels, qreal ratio, Draw draw)
{
    QPixmap result;
    // A hit skips draw altogether, so the key has to cover every input that alters the pixels or
    // the ratio. Otherwise a caller would get an image drawn for another colour or size.
    if (QPixmapCache::find(key, &result))
        return result;
    result = QPixmap(pixels);
    result.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is changed, cached and returned,
        // since a pixmap should not be altered or copied while a painter is active on it.
        QPainter painter(&result);
        draw(painter);
    }
    // Set after drawing so that draw works in plain device pixels. With ratio 2 set earlier, the
    // painter would scale a 32 unit drawing to 64 pixels and spill over a 32 pixel canvas.
    result.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, result);
    return result;
}

using Icons::Icon;

// Open strokes carry fill="none" so that the filled form only tints closed shapes.
const char* body(Icon icon)
{
    // The fragments use the 24 by 24 viewBox set in Icons::svg and name no colour; a shape without
    // its own fill inherits the group's. The switch has no default label, so compilers that check
    // enum switches can point out an enumerator without a case.
    switch (icon) {
    case Icon::Dashboard:
        return R"(<rect x="3" y="3" width="8" height="10" rx="2"/><rect x="13" y="3" width="8" height="6" rx="2"/>)"
               R"(<rect x="13" y="11" width="8" height="10" rx="2"/><rect x="3" y="15" width="8" height="6" rx="2"/>)";
    // The calendar frame is repeated in DateRange, CalendarCheck and WeekCalendar, so a change to
    // it has to be made in all four to keep them matching. The day marks are strokes one unit long
    // and 2.2 wide, which the round caps turn into short pills.
    case Icon::CalendarMonth:
        return R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4" fill="none"/>)"
               R"(<path d="M7.5 14h1M11.5 14h1M15.5 14h1M7.5 17.5h1M11.5 17.5h1" fill="none" stroke-width="2.2"/>)";
    case Icon::OnlineBooking:
        return R"(<rect x="4" y="4.5" width="16" height="11.5" rx="1.5"/><path d="M2 19.5h20" fill="none"/>)"
               R"(<path d="M9 10.5l2 2 4-4" fill="none"/>)";
    case Icon::Door:
        // The last path is a stroke only 0.01 long: the round cap set on the group turns it into a
        // dot as wide as the stroke, here 2.4. Other icons draw their dots the same way.
        return R"(<path d="M5.5 21V4.5a1.5 1.5 0 0 1 1.5-1.5h8v18z"/><path d="M15 6h3.5v15M3 21h18" fill="none"/>)"
               R"(<path d="M12 12h.01" fill="none" stroke-width="2.4"/>)";
    case Icon::Group:
        return R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6z"/>)"
               R"(<path d="M15.5 4.8a3 3 0 0 1 0 5.6M17.5 14.2c2.4.6 4 2.6 4 5.3" fill="none"/>)";
    case Icon::PointOfSale:
        return R"(<rect x="4" y="10" width="16" height="11" rx="2"/><rect x="7" y="3" width="10" height="5" rx="1"/>)"
               R"(<path d="M12 8v2M8 14h2M14 14h2M8 17.5h2M14 17.5h2" fill="none"/>)";
    case Icon::BarChart:
        return R"(<rect x="4" y="12" width="4" height="8" rx="1"/><rect x="10" y="5" width="4" height="15" rx="1"/>)"
               R"(<rect x="16" y="9" width="4" height="11" rx="1"/>)";
    case Icon::DateRange:
        return R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4" fill="none"/>)"
               R"(<path d="M7 15.5h10" fill="none" stroke-width="2.2"/>)";
    case Icon::MembershipCard:
        return R"(<rect x="2.5" y="5" width="19" height="14" rx="2"/><path d="M2.5 10h19M6 15h5" fill="none"/>)";
    case Icon::PriceChange:
        return R"(<path d="M3 11.5V4a1 1 0 0 1 1-1h7.5l9.5 9.5-8.5 8.5z"/><circle cx="7.5" cy="7.5" r="1.5" fill="none"/>)";
    case Icon::Storefront:
        return R"(<path d="M3 9.5l2-5.5h14l2 5.5z"/><path d="M5 9.5V20h14V9.5" fill="none"/>)"
               R"(<rect x="10" y="14" width="4" height="6"/>)";
    case Icon::Inventory:
        return R"(<path d="M3 7l9-4 9 4v10l-9 4-9-4z"/><path d="M3 7l9 4 9-4M12 11v10" fill="none"/>)";
    case Icon::RoomService:
        return R"(<path d="M4 17a8 8 0 0 1 16 0z"/><path d="M2 20h20M12 9V6.5M10 6.5h4" fill="none"/>)";
    case Icon::Badge:
        return R"(<rect x="4" y="6" width="16" height="15" rx="2"/><rect x="9.5" y="3" width="5" height="5" rx="1"/>)"
               R"(<circle cx="12" cy="13" r="2.2" fill="none"/>)"
               R"(<path d="M8 18.5c.6-1.6 2.1-2.5 4-2.5s3.4.9 4 2.5" fill="none"/>)";
    case Icon::Briefcase:
        return R"(<rect x="3" y="7" width="18" height="13" rx="2"/>)"
               R"(<path d="M9 7V5a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2M3 12.5h18" fill="none"/>)";
    case Icon::AccountSettings:
        return R"(<circle cx="10" cy="8" r="4"/><path d="M3 20.5c0-3.9 3.1-6.5 7-6.5 1.1 0 2.1.2 3 .5" fill="none"/>)"
               R"(<circle cx="18" cy="17.5" r="2.3"/>)"
               R"(<path d="M18 13.5v1.2M18 20.3v1.2M14 17.5h1.2M20.8 17.5H22" fill="none"/>)";
    case Icon::Shield:
        return R"(<path d="M12 3l8 3v6c0 4.5-3.4 8.2-8 9-4.6-.8-8-4.5-8-9V6z"/>)";
    case Icon::Settings:
        // Only the inner circle takes the tint; the ring around it opts out. The path's attributes
        // run over two adjacent literals, and the space that opens the second one separates them.
        return R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="7" fill="none"/>)"
               R"(<path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9L7 7M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1")"
               R"( fill="none"/>)";
    case Icon::Person:
        return R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7z"/>)";
    case Icon::Lock:
        return R"(<rect x="5" y="10" width="14" height="11" rx="2"/><path d="M8 10V7a4 4 0 0 1 8 0v3" fill="none"/>)";
    case Icon::Eye:
        // The outline opts out of the fill, so the filled form tints the pupil alone. EyeOff
        // repeats both shapes and adds a slash, so the two icons line up as long as they are
        // changed together.
        return R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" fill="none"/><circle cx="12" cy="12" r="3"/>)";
    case Icon::EyeOff:
        return R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" fill="none"/><circle cx="12" cy="12" r="3"/>)"
               R"(<path d="M3.5 3.5l17 17" fill="none"/>)";
    case Icon::Hotel:
        return R"(<rect x="4" y="3" width="16" height="18" rx="1"/>)"
               R"(<path d="M8 7h2M14 7h2M8 11h2M14 11h2M10 21v-4h4v4" fill="none"/>)";
    case Icon::CurrencyExchange:
        // The third path's data continues across two literals, which are joined without a space.
        // The minus sign that starts the second one separates its number from the 1.3 before it,
        // so the curve still parses.
        return R"(<path d="M4.5 9A8 8 0 0 1 18 6.5l1.5 1.5M19.5 4v4h-4" fill="none"/>)"
               R"(<path d="M19.5 15A8 8 0 0 1 6 17.5L4.5 16M4.5 20v-4h4" fill="none"/>)"
               R"(<path d="M12 8.5v7M13.8 10c-.4-.5-1-.8-1.8-.8-1 0-1.8.5-1.8 1.3s.8 1.1 1.8 1.3 1.8.5 1.8 1.3)"
               R"(-.8 1.4-1.8 1.4c-.8 0-1.5-.3-1.9-.9" fill="none" stroke-width="1.4"/>)";
    case Icon::SupportAgent:
        return R"(<path d="M4 14v-2a8 8 0 0 1 16 0v2" fill="none"/><rect x="3" y="13" width="4" height="6" rx="1.5"/>)"
               R"(<rect x="17" y="13" width="4" height="6" rx="1.5"/><path d="M19 19c0 1.7-1.8 2.5-5 2.5" fill="none"/>)";
    case Icon::SystemUpdate:
        return R"(<path d="M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5M12 8v4.5l3 2" fill="none"/>)";
    case Icon::ArrowForward:
        return R"(<path d="M5 12h14M13 6l6 6-6 6" fill="none"/>)";
    case Icon::Logout:
        return R"(<path d="M10 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h4M15 16l4-4-4-4M19 12H9" fill="none"/>)";
    case Icon::Hourglass:
        return R"(<path d="M6 3h12M6 21h12" fill="none"/>)"
               R"(<path d="M7.5 3c0 5 4.5 6 4.5 9s-4.5 4-4.5 9h9c0-5-4.5-6-4.5-9s4.5-4 4.5-9z"/>)";
    case Icon::LockClock:
        return R"(<rect x="2.5" y="10" width="11" height="10" rx="2"/><path d="M5 10V7.5a3 3 0 0 1 6 0V10" fill="none"/>)"
               R"(<circle cx="17.5" cy="16.5" r="4.5"/><path d="M17.5 14.5v2l1.5 1" fill="none"/>)";
    case Icon::CalendarCheck:
        return R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4" fill="none"/>)"
               R"(<path d="M9 15.5l2 2 4-4" fill="none"/>)";
    case Icon::Bed:
        return R"(<path d="M3 19V6M3 16h18v3" fill="none"/><circle cx="7" cy="11.5" r="1.8"/>)"
               R"(<path d="M10.5 16v-5h7a3.5 3.5 0 0 1 3.5 3.5V16z"/>)";
    case Icon::DoneAll:
        return R"(<path d="M2 13l4 4 8-9M10.5 16.5l.5.5 8-9" fill="none"/>)";
    case Icon::Cancel:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M8.5 8.5l7 7M15.5 8.5l-7 7" fill="none"/>)";
    case Icon::CheckCircle:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l3 3 5-6" fill="none"/>)";
    case Icon::Cleaning:
        return R"(<path d="M15 3l-4 9" fill="none"/><path d="M6.5 12h9l3 9h-15z"/><path d="M8 16.5V21M12 16.5V21" fill="none"/>)";
    case Icon::Wrench:
        return R"(<path d="M14.5 3.3a5 5 0 0 0-5.7 6.6l-5.4 5.4a2.1 2.1 0 0 0 3 3l5.4-5.4a5 5 0 0 0 6.6-5.7l-3 3-2.7-.7-.7-2.7z"/>)";
    case Icon::Info:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5h.01" fill="none"/>)";
    case Icon::Delete:
        return R"(<path d="M4 7h16M9 7V4h6v3" fill="none"/><path d="M6 7l1 13a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1l1-13"/>)"
               R"(<path d="M10 11v6M14 11v6" fill="none"/>)";
    case Icon::Block:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M7.5 12h9" fill="none" stroke-width="2.4"/>)";
    case Icon::VerifiedShield:
        return R"(<path d="M12 3l8 3v6c0 4.5-3.4 8.2-8 9-4.6-.8-8-4.5-8-9V6z"/><path d="M8.5 12l2.5 2.5 4.5-5" fill="none"/>)";
    case Icon::Add:
        return R"(<path d="M12 5v14M5 12h14" fill="none"/>)";
    case Icon::Edit:
        return R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13.5 6.5l4 4" fill="none"/>)";
    case Icon::Close:
        return R"(<path d="M6 6l12 12M18 6L6 18" fill="none"/>)";
    case Icon::Save:
        return R"(<path d="M5 3h11l3 3v13a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2z"/><path d="M8 3v5h7V3M8 21v-6h8v6" fill="none"/>)";
    case Icon::Warning:
        return R"(<path d="M12 3l10 18H2z"/><path d="M12 10v5M12 18h.01" fill="none"/>)";
    case Icon::FilterList:
        return R"(<path d="M4 7h16M7 12h10M10 17h4" fill="none"/>)";
    case Icon::WeekCalendar:
        return R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4" fill="none"/>)"
               R"(<path d="M7 14h2M11 14h2M15 14h2" fill="none" stroke-width="2.2"/>)";
    case Icon::FreeBreakfast:
        return R"(<path d="M4 8h12v6a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5z"/><path d="M16 9h2a2 2 0 0 1 0 4h-2M4 21h13" fill="none"/>)";
    case Icon::Restaurant:
        return R"(<path d="M6 3v7a2 2 0 0 0 4 0V3M8 10v11M17 21V3c-2 1.5-3 4-3 7s1 4 3 4" fill="none"/>)";
    case Icon::Favorite:
        // A closed shape that still opts out of the fill, so the filled flag makes no difference
        // to this icon.
        return R"(<path d="M12 20s-8-4.8-8-10.5A4.5 4.5 0 0 1 12 7a4.5 4.5 0 0 1 8 2.5C20 15.2 12 20 12 20z" fill="none"/>)";
    case Icon::Celebration:
        return R"(<path d="M3 21l5-13 8 8z"/><path d="M14 4l1 2M19 9l2-1M17 5l2-2M13 10l5-5" fill="none"/>)";
    case Icon::Pool:
        return R"(<path d="M2 18c2 0 2-1.5 5-1.5s3 1.5 5 1.5 2-1.5 5-1.5 3 1.5 5 1.5M8 15V5a2 2 0 0 1 4 0M16 15V5a2 2 0 0 1 4 0M8 9h8M8 13h8" fill="none"/>)";
    case Icon::BeachAccess:
        return R"(<path d="M4 12a8 8 0 0 1 16 0z"/><path d="M12 12v9M8 21h8" fill="none"/>)";
    case Icon::Spa:
        return R"(<path d="M12 21c-4-1-7-4-7-9 3 0 5.5 1.5 7 4 1.5-2.5 4-4 7-4 0 5-3 8-7 9z"/><path d="M12 16c-1.5-3-1.5-7 0-11 1.5 4 1.5 8 0 11z" fill="none"/>)";
    case Icon::AllInclusive:
        return R"(<path d="M12 12c-2-2.5-3.5-4-6-4a4 4 0 0 0 0 8c2.5 0 4-1.5 6-4s3.5-4 6-4a4 4 0 0 1 0 8c-2.5 0-4-1.5-6-4z" fill="none"/>)";
    case Icon::LocalBar:
        return R"(<path d="M4 4h16l-8 9z"/><path d="M12 13v7M8 20h8" fill="none"/>)";
    case Icon::ShoppingBag:
        return R"(<path d="M5 8h14l-1 13H6z"/><path d="M9 8V6a3 3 0 0 1 6 0v2" fill="none"/>)";
    case Icon::Work:
        return R"(<rect x="3" y="7" width="18" height="13" rx="2"/><path d="M9 7V5a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2" fill="none"/>)";
    case Icon::Search:
        return R"(<circle cx="10.5" cy="10.5" r="6.5" fill="none"/><path d="M15.5 15.5L21 21" fill="none"/>)";
    case Icon::Camera:
        return R"(<path d="M3 8a2 2 0 0 1 2-2h2.5L9 4h6l1.5 2H19a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)"
               R"(<circle cx="12" cy="13" r="3.5" fill="none"/>)";
    case Icon::PhotoLibrary:
        return R"(<rect x="7" y="3" width="14" height="14" rx="2"/><path d="M3 7v12a2 2 0 0 0 2 2h12" fill="none"/>)"
               R"(<path d="M9.5 14l3-3.5 2.5 2.5 1.5-1.5 2.5 2.5" fill="none"/>)";
    case Icon::AddPhoto:
        return R"(<path d="M13 4H5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2v-8" fill="none"/>)"
               R"(<path d="M6 17l4-5 3 3.5 2-2 3 3.5M18 2v6M15 5h6" fill="none"/>)";
    case Icon::BrokenImage:
        return R"(<path d="M3 5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v7l-3-3-4 4-3-3-8 7z" fill="none"/>)"
               R"(<path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-1l6-5 3 3 4-4z" fill="none"/>)";
    case Icon::ImageMissing:
        return R"(<rect x="3" y="3" width="18" height="18" rx="2" fill="none"/>)"
               R"(<path d="M3 3l18 18M6.5 17l3.5-4.5 2 2.5" fill="none"/><circle cx="15.5" cy="8.5" r="1.5"/>)";
    case Icon::Money:
        return R"(<rect x="2.5" y="6" width="19" height="12" rx="2"/><circle cx="12" cy="12" r="2.8" fill="none"/>)"
               R"(<path d="M6 9.5v5M18 9.5v5" fill="none"/>)";
    case Icon::Receipt:
        return R"(<path d="M5 3h14v18l-2.5-1.5L14 21l-2-1.5L10 21l-2.5-1.5L5 21z"/>)"
               R"(<path d="M8.5 8h7M8.5 12h7M8.5 16h4" fill="none"/>)";
    case Icon::Login:
        return R"(<path d="M14 4h4a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-4M9 16l4-4-4-4M13 12H3" fill="none"/>)";
    case Icon::Robot:
        return R"(<rect x="4" y="8" width="16" height="12" rx="3"/><path d="M12 4v4M2 13v3M22 13v3" fill="none"/>)"
               R"(<circle cx="12" cy="3.5" r="1" fill="none"/>)"
               R"(<path d="M9 13h.01M15 13h.01" fill="none" stroke-width="2.6"/><path d="M9.5 16.5h5" fill="none"/>)";
    case Icon::PendingActions:
        return R"(<rect x="4" y="4" width="13" height="17" rx="2"/><path d="M8 3h5v3H8z" fill="none"/>)"
               R"(<circle cx="17.5" cy="17.5" r="4"/><path d="M17.5 15.5v2l1.3 1" fill="none"/>)";
    case Icon::Star:
        return R"(<path d="M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z"/>)";
    case Icon::Phone:
        return R"(<path d="M5 3h3.5l2 5-2.5 1.5a11 11 0 0 0 6.5 6.5l1.5-2.5 5 2V19a2 2 0 0 1-2 2A17 17 0 0 1 3 5a2 2 0 0 1 2-2z"/>)";
    case Icon::Mail:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6.5l8.5 6.5 8.5-6.5" fill="none"/>)";
    case Icon::Cake:
        return R"(<path d="M4 21V13a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v8z"/><path d="M3 21h18M12 11V7" fill="none"/>)"
               R"(<path d="M12 3.5c1 1 1 2 0 3-1-1-1-2 0-3z"/><path d="M4 16c2.5 1.5 5.5 1.5 8 0s5.5-1.5 8 0" fill="none"/>)";
    case Icon::Leaf:
        return R"(<path d="M5 19C5 10 10 5 20 4c0 10-5 15-13 15z"/><path d="M4 20l9-9" fill="none"/>)";
    case Icon::Accessibility:
        return R"(<circle cx="12" cy="4.5" r="1.8"/><path d="M5 8.5l7 1.5 7-1.5M12 10v5l-3 6M12 15l3 6" fill="none"/>)";
    case Icon::ChevronLeft:
        return R"(<path d="M15 5l-7 7 7 7" fill="none"/>)";
    case Icon::ChevronRight:
        return R"(<path d="M9 5l7 7-7 7" fill="none"/>)";
    case Icon::MoreVert:
        // Three near-zero strokes of width 3 become round dots 3 units across, at y 5, 12 and 19.
        // With flat caps they would shrink to slivers.
        return R"(<path d="M12 5h.01M12 12h.01M12 19h.01" fill="none" stroke-width="3"/>)";
    case Icon::Check:
        return R"(<path d="M5 12.5l4.5 4.5L19 7" fill="none"/>)";
    case Icon::PersonAdd:
        return R"(<circle cx="9" cy="8" r="4"/><path d="M2 21c0-4 3-6.5 7-6.5s7 2.5 7 6.5z"/>)"
               R"(<path d="M19 8v6M16 11h6" fill="none"/>)";
    }
    // Reached for a value that no case handles. Icons::svg then builds a valid document with an
    // empty group, so the icon comes out transparent and no error is raised.
    return "";
}

// Keeps the recipe for an icon instead of an image and renders it at the size Qt asks for, so it
// stays sharp when scaled. The colour is fixed at construction, so showing another one takes a new
// icon.
class SvgIconEngine : public QIconEngine {
public:
    SvgIconEngine(Icon icon, QColor color, bool filled) : m_icon(icon), m_color(color), m_filled(filled) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Disabled icons get 40% of the colour's alpha, so an opaque colour drops to 0.4.
        // Icons::svg derives the tint from the reduced alpha, so stroke and fill fade together.
        // The other modes and both states look the same.
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        QSvgRenderer renderer(Icons::svg(m_icon, color, m_filled));
        renderer.render(painter, rect);
    }

    // A button asks for its icon on every paint: each look is rendered once, then copied.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The mode is part of the key because Disabled looks different, while the state is left
        // out because paint ignores it; should paint come to depend on the state, it has to join
        // the key. rgba() includes the alpha, so translucent variants stay distinct. The prefix
        // keeps these entries apart from those of Icons::pixmap.
        const QString key = QStringLiteral("svgIcon:%1:%2:%3:%4x%5:%6")
                                .arg(int(m_icon))
                                .arg(m_color.rgba())
                                .arg(int(m_filled))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        return drawnOnce(key, size, 1.0,
                         [&](QPainter& painter) { paint(&painter, QRect(QPoint(0, 0), size), mode, state); });
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size is taken as logical pixels: 20 by 20 at scale 1.5 gives a 30 by 30 pixmap that
        // still covers 20 by 20 on screen. The scale is not in the key, so 40 by 40 at scale 1 and
        // 20 by 20 at scale 2 share one cached drawing.
        QPixmap result = pixmap(size * scale, mode, state);
        // QPixmap is implicitly shared, so this detaches the local copy and the cached pixmap
        // keeps its ratio of 1.0 for later hits.
        result.setDevicePixelRatio(scale);
        return result;
    }

    // QIcon calls this when a shared icon has to be detached; the new engine then belongs to that
    // icon.
    QIconEngine* clone() const override { return new SvgIconEngine(m_icon, m_color, m_filled); }
    // Names the kind of engine to Qt and is the same for every icon; it is unrelated to the cache
    // keys built in pixmap.
    QString key() const override { return QStringLiteral("TaveloSvgIcon"); }

private:
    Icon m_icon;
    QColor m_color;
    bool m_filled;
};
} // namespace

QByteArray Icons::svg(Icon icon, const QColor& color, bool filled)
{
    // HexRgb leaves the alpha out, because it is passed separately through the opacity attributes.
    const QString stroke = color.name(QColor::HexRgb);
    const QString opacity = QString::number(color.alphaF(), 'f', 3);
    // The tint is the stroke colour at 35% of its alpha: an opaque colour gives 0.350, and one at
    // 0.4 gives 0.140. It sits on the group, so shapes inherit it unless they set their own fill.
    const QString fill = filled ? QStringLiteral("fill=\"%1\" fill-opacity=\"%2\"")
                                      .arg(stroke, QString::number(color.alphaF() * 0.35, 'f', 3))
                                : QStringLiteral("fill=\"none\"");
    // The arg overload with several strings replaces the markers in one pass, so inserted text is
    // not searched for further markers.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
                          "<g %1 stroke=\"%2\" stroke-opacity=\"%3\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
                          "stroke-linejoin=\"round\">%4</g></svg>")
        .arg(fill, stroke, opacity, QString::fromLatin1(body(icon)))
        .toUtf8();
}

QIcon Icons::icon(Icon icon, const QColor& color, bool filled)
{
    // QIcon takes ownership of the engine. Nothing is rendered until the icon is painted or asked
    // for a pixmap.
    return QIcon(new SvgIconEngine(icon, color, filled));
}

QPixmap Icons::pixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio, bool filled)
{
    const int pixels = qRound(size * devicePixelRatio);
    // Both the pixel count and the ratio are in the key: 16 at ratio 2 and 32 at ratio 1 both need
    // 32 pixels, yet the cached pixmap carries its ratio and would show at the wrong size if they
    // shared an entry.
    const QString key = QStringLiteral("svgPixmap:%1:%2:%3:%4:%5")
                            .arg(int(icon))
                            .arg(color.rgba())
                            .arg(int(filled))
                            .arg(pixels)
                            .arg(devicePixelRatio);
    // Capturing by reference is fine because drawnOnce calls the lambda before it returns. On a
    // cache hit it is not called, so no SVG is built or parsed.
    return drawnOnce(key, QSize(pixels, pixels), devicePixelRatio, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(svg(icon, color, filled));
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    });
}
