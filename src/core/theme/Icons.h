#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The program's own line-icon set, drawn on a 24 x 24 grid and rendered in any colour and size.
// The filled form (selected sidebar items) tints the inside of closed shapes.
namespace Icons {

enum class Icon {
    // Sidebar sections, in section order.
    Dashboard,
    CalendarMonth,
    OnlineBooking,
    Door,
    Group,
    PointOfSale,
    BarChart,
    DateRange,
    MembershipCard,
    PriceChange,
    Storefront,
    Inventory,
    RoomService,
    Badge,
    Briefcase,
    AccountSettings,
    Shield,
    Settings,
    // Shell.
    Person,
    Lock,
    Eye,
    EyeOff,
    Hotel,
    CurrencyExchange,
    SupportAgent,
    SystemUpdate,
    ArrowForward,
    Logout,
    // Status and dialogs.
    Hourglass,
    LockClock,
    CalendarCheck,
    Bed,
    DoneAll,
    Cancel,
    CheckCircle,
    Cleaning,
    Wrench,
    Info,
    Delete,
    Block,
    VerifiedShield,
    // Catalogue screens and their forms.
    Add,
    Edit,
    Close,
    Save,
    Warning,
    FilterList,
    WeekCalendar,
    FreeBreakfast,
    Restaurant,
    Favorite,
    Celebration,
    Pool,
    BeachAccess,
    Spa,
    AllInclusive,
    LocalBar,
    ShoppingBag,
    Work,
    // Front-desk lists, rooms and guests.
    Search,
    Camera,
    PhotoLibrary,
    AddPhoto,
    BrokenImage,
    ImageMissing,
    Money,
    Receipt,
    Login,
    Robot,
    PendingActions,
    Star,
    Phone,
    Mail,
    Cake,
    Leaf,
    Accessibility,
    ChevronLeft,
    ChevronRight,
    MoreVert,
    Check,
    PersonAdd,
};

// The SVG document of an icon in one colour.
QByteArray svg(Icon icon, const QColor& color, bool filled = false);
// A scalable icon; it renders sharply at whatever size and pixel ratio it is painted.
QIcon icon(Icon icon, const QColor& color, bool filled = false);
// A pixmap of `size` logical pixels for the given device pixel ratio.
QPixmap pixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0, bool filled = false);

} // namespace Icons
