// A throw-away certificate authority and a server certificate signed by it,
// made with openssl for one run of the test service.
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const services = JSON.parse(readFileSync(new URL('../../config/services.json', import.meta.url), 'utf8'));

/** The hosts of the program's fixed service URLs. */
export const SERVICE_HOSTS = [...new Set([services.cloud, services.telemetry].map((url) => new URL(url).hostname))];

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

/**
 * Writes ca.pem, server.pem and server-key.pem into a new folder (or `dir`)
 * and answers their paths, the PEM texts and the base64 SHA-256 of the server
 * key (the form Chromium's certificate pinning flag takes).
 */
export function makeCertificates(dir = mkdtempSync(join(tmpdir(), 'kelvaris-cloud-certs-'))) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(['req', '-x509', ...ec, '-keyout', 'ca-key.pem', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Kelvaris test CA'], dir);
  openssl(['req', ...ec, '-keyout', 'server-key.pem', '-out', 'server.csr', '-subj', '/CN=kelvaris test service'], dir);
  const names = [...SERVICE_HOSTS, 'localhost'].map((host) => `DNS:${host}`).concat('IP:127.0.0.1').join(',');
  writeFileSync(
    join(dir, 'server.ext'),
    `basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=${names}\n`,
  );
  openssl(
    ['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca-key.pem', '-CAcreateserial',
      '-out', 'server.pem', '-days', '2', '-extfile', 'server.ext'],
    dir,
  );
  const cert = readFileSync(join(dir, 'server.pem'), 'utf8');
  const spki = new X509Certificate(cert).publicKey.export({ type: 'spki', format: 'der' });
  return {
    dir,
    caFile: join(dir, 'ca.pem'),
    ca: readFileSync(join(dir, 'ca.pem'), 'utf8'),
    cert,
    key: readFileSync(join(dir, 'server-key.pem'), 'utf8'),
    spkiHash: createHash('sha256').update(spki).digest('base64'),
  };
}
