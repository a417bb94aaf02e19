// Chromium switches that send the program's fixed service hosts to the test
// service and trust its certificate (pinned by its key), and nothing else.
import { SERVICE_HOSTS } from './certs.mjs';

export function chromiumSwitches(service) {
  const rules = SERVICE_HOSTS.map((host) => `MAP ${host} 127.0.0.1:${service.port}`).join(',');
  return [`--host-resolver-rules=${rules}`, `--ignore-certificate-errors-spki-list=${service.spkiHash}`];
}
