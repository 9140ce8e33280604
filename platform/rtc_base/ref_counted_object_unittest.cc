#include "rtc_base/ref_counted_object.h"

#include <gtest/gtest.h>

#include "api/scoped_refptr.h"

namespace rtc {
namespace {

class Tracked : public RefCountInterface {
 public:
  explicit Tracked(bool* destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(RefCountedObjectTest, LastReferenceDeletes) {
  bool destroyed = false;
  {
    scoped_refptr<Tracked> a(new RefCountedObject<Tracked>(&destroyed));
    scoped_refptr<Tracked> b = a;
    a = nullptr;
    EXPECT_FALSE(destroyed);
    scoped_refptr<Tracked> c(std::move(b));
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

TEST(RefCountedObjectTest, SelfAssignmentKeepsObject) {
  bool destroyed = false;
  scoped_refptr<Tracked> a(new RefCountedObject<Tracked>(&destroyed));
  scoped_refptr<Tracked>& alias = a;
  a = alias;
  EXPECT_FALSE(destroyed);
  EXPECT_NE(a.get(), nullptr);
}

}  // namespace
}  // namespace rtc
