/*
 * Checks reference counting, interface queries, weak pointers and the object iterator. Probe
 * inherits along two branches and counts its destructions in a counter owned by the test, so a
 * test can tell exactly when an object went.
 */
#include "support/Testing.h"

#include <Arcavel/VXObjectIterator.h>
#include <Arcavel/VXStringObject.h>
#include <Arcavel/VXWeakPtr.h>

#include <thread>

namespace {

struct Readable : VXInterface<Readable, 9001> {};
struct Seekable : VXInterface<Seekable, 9002, Readable> {};
struct Named : VXInterface<Named, 9003> {};

struct Probe final : VXInterface<Probe, 9004, Seekable, Named>, WeakSource<Probe> {
    explicit Probe(std::atomic<int>& deaths) : deaths(deaths) {}
    ~Probe() override { ++deaths; }

    std::atomic<int>& deaths;
};

} // namespace

TEST(Object, LivesUntilItsLastReferenceGoes)
{
    std::atomic<int> deaths = 0;
    VXPtr<Probe> first = vxMake<Probe>(deaths);
    // Assigning the object to its own pointer may not let the count reach zero on the way.
    first = first.get();
    VXPtr<VXObject> second = first;
    first.release();
    EXPECT_EQ(deaths, 0);
    EXPECT_RAISES(VX_E_NULL_POINTER, first->deaths = 5);

    // attach takes over the reference that detach gave up without adding one; otherwise the second
    // object would outlive the assignment of null below.
    second.attach(vxMake<Probe>(deaths).detach());
    EXPECT_EQ(deaths, 1);
    second = nullptr;
    EXPECT_EQ(deaths, 2);
}

TEST(Object, AnswersTheInterfacesOfAllItsBases)
{
    std::atomic<int> deaths = 0;
    const VXPtr<Probe> probe = vxMake<Probe>(deaths);
    Named* named = probe;

    // The query starts at one branch and must arrive at the other, with the pointer adjusted as a
    // static cast would do it.
    EXPECT_EQ(vx_qi<Readable>(named), static_cast<Readable*>(probe));
    EXPECT_EQ(vx_qi<Seekable>(named), static_cast<Seekable*>(probe));
    EXPECT_EQ(vx_qi<Named>(probe), named);
    EXPECT_EQ(vx_qi<Probe>(named), probe.get());
    EXPECT_EQ(vx_qi<VXStringObject>(probe), nullptr);
    EXPECT_EQ(vx_qi<Named>(VXPtr<Probe>()), nullptr);
}

TEST(WeakPtr, NeverRevivesAnObjectThatAnotherThreadIsDestroying)
{
    constexpr int kRounds = 300;
    std::atomic<int> deaths = 0;
    for (int round = 0; round < kRounds; ++round) {
        VXPtr<Probe> strong = vxMake<Probe>(deaths);
        const VXWeakPtr<Probe> weak(strong);
        ASSERT_EQ(weak.get(), strong);

        // Declared last, the thread is joined before the pointers it uses are destroyed.
        std::jthread owner([&] { strong.release(); });
        // Each resolved pointer holds a reference during its pass, so the object cannot have died
        // yet and the count still equals the round. The loop ends once the object is gone.
        while (const VXPtr<Probe> resolved = weak.get())
            ASSERT_EQ(resolved->deaths, round);
        // Still true after the object's end, so isValid does not tell whether it lives; only get
        // does.
        EXPECT_TRUE(weak.isValid());
    }
    EXPECT_EQ(deaths, kRounds);
}

TEST(ObjectIterator, EndsWithEmptyElementsAndRestarts)
{
    const int values[] = {1, 2};
    const auto iterator = ObjectIterator<const int*>::create({&values[0], &values[1]});
    for (int pass = 0; pass < 2; ++pass, iterator->reset()) {
        // Asking twice past the end shows that null is repeated until reset, which runs between
        // the passes.
        for (const int* expected : std::initializer_list<const int*>{&values[0], &values[1], nullptr, nullptr})
            EXPECT_EQ(iterator->next(), expected);
    }
}
