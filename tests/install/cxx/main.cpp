// A C++ host of the installed component: opens the database file it is given as a front end
// does, reads request 1 back through the method table, and prints the result code, the booking
// number and the version it was built against.
//   nfpa_host DATABASE_FILE
#include <nfpa/ado/ado.h>
#include <nfpa/component/nfpa.h>
#include <nfpa/version.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: nfpa_host DATABASE_FILE\n";
    return 2;
  }
  using namespace nfpa;
  auto connection =
      std::make_shared<Connection>(std::string("Provider=SQLite;Data Source=") + argv[1]);
  connection->Open();

  const MethodDescription* method = findMethod("gConsulta_NF_PA");
  std::vector<Variant> values(method->parameters.size());
  values[method->indexOf(Role::Connection)] = Variant(std::shared_ptr<Object>(connection));
  values[method->indexOf(Role::Dialect)] = "SQLSERVER";
  values[method->indexOf(Role::User)] = 7;
  values[*method->indexOf("INvntSolicit_Embarque_Container_ID")] = 1;
  std::vector<Variant*> args;
  for (Variant& v : values) args.push_back(&v);

  NFPA component;
  const Variant result = method->call(component, args);
  std::cout << "result " << toInt32(result) << "\n"
            << "booking " << toText(values[*method->indexOf("OUTvntNum_Booking")]) << "\n"
            << "version " << NFPA_VERSION << "\n";
  return toInt32(result) == 0 ? 0 : 1;
}
