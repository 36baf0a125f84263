#pragma once

#include "operations/OperationsFixture.h"

#include <QAbstractButton>
#include <QWidget>

namespace FileTest {

using namespace Ops;

// Signs the store in as the first user with that role, or as a made-up user with it.
inline void signInAs(TaveloProvider& store, const QString& role)
{
    for (const UserModel& user : store.session().users()) {
        if (user.role == role) {
            store.session().loginAs(user);
            return;
        }
    }
    UserModel user;
    user.id = QStringLiteral("test-") + role;
    user.name = role;
    user.email = role + QStringLiteral("@tavelo.local");
    user.role = role;
    store.session().loginAs(user);
}

// The visible button with exactly that text under `root`, or nullptr.
template <typename Button = QAbstractButton> Button* buttonWithText(const QWidget* root, const QString& text)
{
    for (Button* button : root->findChildren<Button*>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

// RES-2027-002 as the store tests book it: guest 2 in room 102 for three nights on plan CP at 45.5
// a night, with a deposit of $100 in cash ($409.50 owed, $100 paid).
inline Reservation bookSecondStay(TaveloProvider& store)
{
    const PlanModel plan = planByCode(store, QStringLiteral("CP"));
    NewReservation request = bookingFor(store, 3);
    request.adults = 2;
    request.children = 1;
    request.roomRate = 45.5;
    request.planId = plan.id;
    request.planName = plan.name;
    request.initialPayment = 100;
    request.paymentMethod = QStringLiteral("USD Efectivo");
    return create(store, request);
}

} // namespace FileTest
