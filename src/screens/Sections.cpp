#include "screens/Sections.h"

#include <QStringList>

namespace {
QList<SectionInfo> makeSections()
{
    using Icons::Icon;
    const QString operations = QStringLiteral("OPERACIONES");
    const QString rates = QStringLiteral("TARIFAS & TEMPORADAS");
    const QString inventory = QStringLiteral("INVENTARIO & CATÁLOGOS");
    const QString people = QStringLiteral("RECURSOS HUMANOS");
    const QString system = QStringLiteral("SISTEMA");
    const QString masters = QStringLiteral("masters");
    return {
        {0, QStringLiteral("Panel Principal"), operations, QStringLiteral("dashboard"),
         QStringLiteral("Panel de Control & Indicadores"), Icon::Dashboard},
        {1, QStringLiteral("Rack / Timeline"), operations, QStringLiteral("timeline"),
         QStringLiteral("Rack / Timeline de Ocupación"), Icon::CalendarMonth},
        {2, QStringLiteral("Reservaciones"), operations, QStringLiteral("reservations"),
         QStringLiteral("Gestión de Reservaciones"), Icon::OnlineBooking},
        {3, QStringLiteral("Habitaciones"), operations, QStringLiteral("rooms"),
         QStringLiteral("Habitaciones & Housekeeping"), Icon::Door},
        {4, QStringLiteral("Huéspedes"), operations, QStringLiteral("guests"),
         QStringLiteral("Directorio de Huéspedes"), Icon::Group},
        {5, QStringLiteral("Caja & Cobros"), operations, QStringLiteral("payments"), QStringLiteral("Caja & Cobranzas"),
         Icon::PointOfSale},
        // No title of its own exists for the reports section; it carries its sidebar label.
        {6, QStringLiteral("Reportes & Cierre"), operations, QStringLiteral("reports"),
         QStringLiteral("Reportes & Cierre"), Icon::BarChart},
        {7, QStringLiteral("Temporadas"), rates, masters, QStringLiteral("Temporadas & Períodos"), Icon::DateRange},
        {8, QStringLiteral("Planes de Hospedaje"), rates, masters, QStringLiteral("Planes de Hospedaje & Inclusiones"),
         Icon::MembershipCard},
        {9, QStringLiteral("Tarifario Dinámico"), rates, masters, QStringLiteral("Tarifario Cruzado Dinámico"),
         Icon::PriceChange},
        {10, QStringLiteral("Productos en Venta"), inventory, masters, QStringLiteral("Catálogo de Productos en Venta"),
         Icon::Storefront},
        {11, QStringLiteral("Insumos Operativos"), inventory, masters,
         QStringLiteral("Insumos Operativos & Suministros"), Icon::Inventory},
        {12, QStringLiteral("Servicios Adicionales"), inventory, masters, QStringLiteral("Servicios Adicionales"),
         Icon::RoomService},
        {13, QStringLiteral("Personal / Staff"), people, masters, QStringLiteral("Personal / Nómina & Colaboradores"),
         Icon::Badge},
        {14, QStringLiteral("Cargos & Puestos"), people, masters, QStringLiteral("Cargos & Puestos de Trabajo"),
         Icon::Briefcase},
        {15, QStringLiteral("Usuarios del Sistema"), people, masters, QStringLiteral("Maestro de Usuarios del Sistema"),
         Icon::AccountSettings},
        {16, QStringLiteral("Roles & Permisos"), people, masters,
         QStringLiteral("Roles de Usuario & Matriz de Permisos"), Icon::Shield},
        {17, QStringLiteral("Configuración & Divisas"), system, QStringLiteral("settings"),
         QStringLiteral("Configuración & Parámetros"), Icon::Settings},
    };
}
} // namespace

const QList<SectionInfo>& Sections::all()
{
    static const QList<SectionInfo> sections = makeSections();
    return sections;
}

const SectionInfo& Sections::at(int index)
{
    return all().at(index);
}

const QStringList& Sections::permissionKeys()
{
    static const QStringList keys = {
        QStringLiteral("dashboard"), QStringLiteral("timeline"), QStringLiteral("reservations"),
        QStringLiteral("rooms"),     QStringLiteral("guests"),   QStringLiteral("payments"),
        QStringLiteral("masters"),   QStringLiteral("settings"), QStringLiteral("reports"),
    };
    return keys;
}

int Sections::firstAllowed(const std::function<bool(const QString& permission)>& allows)
{
    for (const int index : {0, 1, 2, 3, 4, 5, 6, 7, 17}) {
        if (allows(at(index).permission))
            return index;
    }
    return -1;
}

bool Sections::needsHistory(int index)
{
    return index == 1 || index == 2 || index == 5 || index == 6;
}
