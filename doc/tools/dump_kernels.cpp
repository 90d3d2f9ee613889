// dump_kernels: prints the values of every filter kernel of the engine, read
// through the public filter table, for plotting.
//
// Output, one sample per line: name support t value
// Each kernel is sampled at `steps` + 1 evenly spaced points from
// -(support + 0.5) to +(support + 0.5).
//
// Usage: dump_kernels [steps]     (default 1200)
#include <linscale/filters.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 1200;
  if (steps < 2) {
    std::fprintf(stderr, "usage: dump_kernels [steps >= 2]\n");
    return 1;
  }
  for (int i = 0; i < linscale::filter_count(); ++i) {
    const linscale::FilterEntry* f = linscale::find_filter(linscale::filter_name_at(i));
    const double reach = static_cast<double>(f->support) + 0.5;
    for (int k = 0; k <= steps; ++k) {
      const float t = static_cast<float>(-reach + 2.0 * reach * k / steps);
      std::printf("%s %g %.9g %.9g\n", f->name, static_cast<double>(f->support),
                  static_cast<double>(t), static_cast<double>(f->kernel(t)));
    }
  }
  return 0;
}
