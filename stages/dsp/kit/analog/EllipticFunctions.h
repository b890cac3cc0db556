// Complete and incomplete elliptic integrals of the first kind and the Jacobi elliptic
// functions, for a parameter m in [0, 1] given together with its complement m1 = 1 - m so
// that values near either end keep their accuracy.
#pragma once

namespace ORV {
namespace Dsp {

// K(m); infinite for m1 = 0.
double EllipticK(double m, double m1);
// F(phi | m), for 0 <= phi <= pi/2.
double EllipticF(double phi, double m, double m1);
// sn, cn and dn of u at parameter m.
void JacobiSnCnDn(double u, double m, double m1, double& sn, double& cn, double& dn);
// Modulus k and complementary modulus k' of the nome exp(logNome).
void ModulusFromNome(double logNome, double& k, double& kc);

}  // namespace Dsp
}  // namespace ORV
