// vortexa-deep-fixtures: writes the full-orbit escape counts that the deep engine's tests hold
// it against, for views too slow to count in every test run. Run it from the source root:
//   build/engine/deep/vortexa-deep-fixtures engine/deep/fixtures [minibrot view / size]
#include "engine/deep/deep_view.h"
#include "testing/core/deep_brute_force.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fixture {
    const char* name;
    std::string xStart;
    std::string yStart;
    std::string xRange;
    int32_t size;
    int32_t limit;
};

// The nucleus of the minibrot of the given period nearest c, by Newton's method on z_p(c) = 0,
// and the estimate of its size (1 / (b l^2), l and b over the orbit of the nucleus).
void FindMinibrot(BigFloat* cx, BigFloat* cy, int period, mpfr_prec_t bits, BigFloat* size) {
    BigFloat x(bits), y(bits), dx(bits), dy(bits), t(bits), u(bits), v(bits), w(bits);
    for (int step = 0; step < 64; step++) {
        mpfr_set_zero(x.get(), 1);
        mpfr_set_zero(y.get(), 1);
        mpfr_set_zero(dx.get(), 1);
        mpfr_set_zero(dy.get(), 1);
        for (int n = 0; n < period; n++) {
            // d <- 2 z d + 1, then z <- z^2 + c.
            mpfr_mul(t.get(), x.get(), dx.get(), MPFR_RNDN);
            mpfr_mul(u.get(), y.get(), dy.get(), MPFR_RNDN);
            mpfr_sub(t.get(), t.get(), u.get(), MPFR_RNDN);
            mpfr_mul(u.get(), x.get(), dy.get(), MPFR_RNDN);
            mpfr_mul(v.get(), y.get(), dx.get(), MPFR_RNDN);
            mpfr_add(u.get(), u.get(), v.get(), MPFR_RNDN);
            mpfr_mul_2ui(dx.get(), t.get(), 1, MPFR_RNDN);
            mpfr_add_ui(dx.get(), dx.get(), 1, MPFR_RNDN);
            mpfr_mul_2ui(dy.get(), u.get(), 1, MPFR_RNDN);
            OrbitStep(&x, &y, *cx, *cy, &t, &u, &v);
        }
        // c <- c - z / d.
        mpfr_sqr(t.get(), dx.get(), MPFR_RNDN);
        mpfr_sqr(u.get(), dy.get(), MPFR_RNDN);
        mpfr_add(w.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_mul(t.get(), x.get(), dx.get(), MPFR_RNDN);
        mpfr_mul(u.get(), y.get(), dy.get(), MPFR_RNDN);
        mpfr_add(t.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_mul(u.get(), y.get(), dx.get(), MPFR_RNDN);
        mpfr_mul(v.get(), x.get(), dy.get(), MPFR_RNDN);
        mpfr_sub(u.get(), u.get(), v.get(), MPFR_RNDN);
        mpfr_div(t.get(), t.get(), w.get(), MPFR_RNDN);
        mpfr_div(u.get(), u.get(), w.get(), MPFR_RNDN);
        mpfr_sub(cx->get(), cx->get(), t.get(), MPFR_RNDN);
        mpfr_sub(cy->get(), cy->get(), u.get(), MPFR_RNDN);
    }
    // Size: l = prod 2 z_j, b = sum 1 / l over j = 1 .. p - 1; size = |1 / (b l^2)|.
    BigFloat lx(bits), ly(bits), bx(bits), by(bits);
    mpfr_set_ui(lx.get(), 1, MPFR_RNDN);
    mpfr_set_zero(ly.get(), 1);
    mpfr_set_ui(bx.get(), 1, MPFR_RNDN);
    mpfr_set_zero(by.get(), 1);
    mpfr_set_zero(x.get(), 1);
    mpfr_set_zero(y.get(), 1);
    for (int n = 1; n < period; n++) {
        OrbitStep(&x, &y, *cx, *cy, &t, &u, &v);
        // l <- 2 z l.
        mpfr_mul(t.get(), x.get(), lx.get(), MPFR_RNDN);
        mpfr_mul(u.get(), y.get(), ly.get(), MPFR_RNDN);
        mpfr_sub(t.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_mul(u.get(), x.get(), ly.get(), MPFR_RNDN);
        mpfr_mul(v.get(), y.get(), lx.get(), MPFR_RNDN);
        mpfr_add(u.get(), u.get(), v.get(), MPFR_RNDN);
        mpfr_mul_2ui(lx.get(), t.get(), 1, MPFR_RNDN);
        mpfr_mul_2ui(ly.get(), u.get(), 1, MPFR_RNDN);
        // b <- b + 1 / l.
        mpfr_sqr(t.get(), lx.get(), MPFR_RNDN);
        mpfr_sqr(u.get(), ly.get(), MPFR_RNDN);
        mpfr_add(w.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_div(t.get(), lx.get(), w.get(), MPFR_RNDN);
        mpfr_div(u.get(), ly.get(), w.get(), MPFR_RNDN);
        mpfr_add(bx.get(), bx.get(), t.get(), MPFR_RNDN);
        mpfr_sub(by.get(), by.get(), u.get(), MPFR_RNDN);
    }
    // |b l^2| = |b| |l|^2.
    mpfr_hypot(t.get(), bx.get(), by.get(), MPFR_RNDN);
    mpfr_hypot(u.get(), lx.get(), ly.get(), MPFR_RNDN);
    mpfr_sqr(u.get(), u.get(), MPFR_RNDN);
    mpfr_mul(t.get(), t.get(), u.get(), MPFR_RNDN);
    mpfr_ui_div(size->get(), 1, t.get(), MPFR_RNDN);
}

// The period of the atom domain c lies in: the step of the orbit's closest approach to 0.
int AtomPeriod(const BigFloat& cx, const BigFloat& cy, int most, mpfr_prec_t bits) {
    BigFloat x(bits), y(bits), t(bits), u(bits), v(bits);
    double best = 1e300;
    int period = 1;
    for (int n = 1; n <= most; n++) {
        OrbitStep(&x, &y, cx, cy, &t, &u, &v);
        const double r = std::hypot(mpfr_get_d(x.get(), MPFR_RNDN), mpfr_get_d(y.get(), MPFR_RNDN));
        if (r > 2.0) {
            break;
        }
        if (r < best) {
            best = r;
            period = n;
        }
    }
    return period;
}

// A view of `range` around (x, y) offset by (-0.37, -0.61) ranges, so that the view is not
// symmetric about its point.
Fixture Around(const char* name, const BigFloat& x, const BigFloat& y, const BigFloat& range,
               int32_t size, int32_t limit, bool onAxis) {
    const mpfr_prec_t bits = mpfr_get_prec(x.get()) + 64;
    BigFloat xs(bits), ys(bits), off(bits);
    mpfr_mul_d(off.get(), range.get(), -0.37, MPFR_RNDN);
    mpfr_add(xs.get(), x.get(), off.get(), MPFR_RNDN);
    if (onAxis) {
        // Centred on the real axis, as the start-up view is: y start = -range * h / w / 2.
        mpfr_div_si(ys.get(), range.get(), -2, MPFR_RNDN);
    } else {
        mpfr_mul_d(off.get(), range.get(), -0.61, MPFR_RNDN);
        mpfr_add(ys.get(), y.get(), off.get(), MPFR_RNDN);
    }
    DeepView view;
    view.xStart = xs;
    view.yStart = ys;
    view.xRange = range;
    RoundDeepView(&view, size, size);
    return {name,
            DeepNumberText(view.xStart),
            DeepNumberText(view.yStart),
            DeepNumberText(view.xRange),
            size,
            limit};
}

void Write(const Fixture& f, const std::string& folder) {
    DeepView view;
    std::string error;
    if (!ParseDeepView(f.xStart.c_str(), f.yStart.c_str(), f.xRange.c_str(), f.size, f.size, &view,
                       &error)) {
        std::fprintf(stderr, "%s: %s\n", f.name, error.c_str());
        return;
    }
    const mpfr_prec_t bits = DeepPrecision(view, f.size, f.size) + 64;
    std::vector<int32_t> counts(static_cast<size_t>(f.size) * f.size);
    std::vector<std::thread> threads;
    const int32_t workers = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    for (int32_t t = 0; t < workers; t++) {
        threads.emplace_back([&, t] {
            for (int32_t i = t; i < f.size * f.size; i += workers) {
                counts[i] = BruteEscapeCount(view, f.size, i % f.size, i / f.size, f.limit, bits);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string path = folder + "/" + f.name + ".txt";
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::perror(path.c_str());
        return;
    }
    std::fprintf(out, "# Full-orbit escape counts, made by vortexa-deep-fixtures; rows from 0.\n");
    std::fprintf(out, "xStart %s\nyStart %s\nxRange %s\nsize %d\nlimit %d\n", f.xStart.c_str(),
                 f.yStart.c_str(), f.xRange.c_str(), f.size, f.limit);
    for (int32_t row = 0; row < f.size; row++) {
        for (int32_t col = 0; col < f.size; col++) {
            std::fprintf(out, "%d%c", counts[row * f.size + col], col + 1 < f.size ? ' ' : '\n');
        }
    }
    std::fclose(out);
    std::printf("%s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "engine/deep/fixtures";
    std::vector<Fixture> fixtures;
    std::string error;
    // Near i, at four depths.
    const struct {
        const char* name;
        const char* range;
        int32_t limit;
    } nearI[] = {{"near-i-1e-20", "1e-20", 1000},
                 {"near-i-1e-60", "1e-60", 3000},
                 {"near-i-1e-300", "1e-300", 30000},
                 {"near-i-1e-1000", "1e-1000", 5000}};
    for (const auto& c : nearI) {
        BigFloat range, x(4000), y(4000);
        ParseDeepNumber(c.range, true, &range, &error);
        mpfr_set_ui(y.get(), 1, MPFR_RNDN);
        fixtures.push_back(Around(c.name, x, y, range, 16, c.limit, false));
    }
    // The real axis near the point whose orbit lands on the fixed point after three steps
    // (c = -1.5436890126920764..., a root of c^3 + 2c^2 + 2c + 2), mirrored.
    const struct {
        const char* name;
        const char* range;
        int32_t limit;
    } axis[] = {{"axis-1e-20", "1e-20", 500}, {"axis-1e-300", "1e-300", 20000}};
    for (const auto& c : axis) {
        BigFloat range, x(4000), y(4000), f(4000), d(4000), t(4000);
        ParseDeepNumber(c.range, true, &range, &error);
        // Newton on c^3 + 2c^2 + 2c + 2 from -1.54.
        mpfr_set_d(x.get(), -1.54, MPFR_RNDN);
        for (int step = 0; step < 40; step++) {
            mpfr_add_ui(f.get(), x.get(), 2, MPFR_RNDN); // ((c + 2) c + 2) c + 2
            mpfr_mul(f.get(), f.get(), x.get(), MPFR_RNDN);
            mpfr_add_ui(f.get(), f.get(), 2, MPFR_RNDN);
            mpfr_mul(f.get(), f.get(), x.get(), MPFR_RNDN);
            mpfr_add_ui(f.get(), f.get(), 2, MPFR_RNDN);
            mpfr_mul_ui(d.get(), x.get(), 3, MPFR_RNDN); // (3c + 4) c + 2
            mpfr_add_ui(d.get(), d.get(), 4, MPFR_RNDN);
            mpfr_mul(d.get(), d.get(), x.get(), MPFR_RNDN);
            mpfr_add_ui(d.get(), d.get(), 2, MPFR_RNDN);
            mpfr_div(t.get(), f.get(), d.get(), MPFR_RNDN);
            mpfr_sub(x.get(), x.get(), t.get(), MPFR_RNDN);
        }
        fixtures.push_back(Around(c.name, x, y, range, 16, c.limit, true));
    }
    // A minibrot's neighbourhood: the nucleus of the atom domain a point near the seahorse
    // valley lies in, viewed at a few times the minibrot's size.
    {
        const mpfr_prec_t bits = 512;
        BigFloat cx(bits), cy(bits), size(bits);
        ParseDeepNumber("-0.743643887037158704752191506114774", false, &cx, &error, bits);
        ParseDeepNumber("0.131825904205311970493132056385139", false, &cy, &error, bits);
        const int period = AtomPeriod(cx, cy, 30000, bits);
        FindMinibrot(&cx, &cy, period, bits, &size);
        BigFloat range(bits);
        mpfr_mul_ui(range.get(), size.get(), argc > 2 ? std::atoi(argv[2]) : 1000, MPFR_RNDN);
        std::printf("minibrot period %d size %s\n", period, DeepNumberText(size).c_str());
        fixtures.push_back(Around("minibrot", cx, cy, range, 16, 30000, false));
    }
    for (const Fixture& f : fixtures) {
        Write(f, folder);
    }
    return 0;
}
