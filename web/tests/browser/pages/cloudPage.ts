// A page that offers the cloud client to the tests as `window.kelvarisCloud`.
// Started by the desktop test variant with "#signin=" and a JSON account in
// the address, it signs in through the host itself and leaves what it saw
// (never the token or the password) in local storage under kelvaris.test.cloud.
import * as cloud from '../../../src/cloud';
import { desktopHost, invokeCommand, sendServiceRequest } from '../../../src/host';
import { createSampleProject } from '../../../src/files/sample';

const api = { ...cloud, sendServiceRequest, invokeCommand, createSampleProject };

declare global {
  interface Window {
    kelvarisCloud: typeof api;
  }
}

window.kelvarisCloud = api;

const failure = (error: unknown) => {
  const { code, message, status } = error as { code?: string; message?: string; status?: number };
  return { code, message: message ?? String(error), status };
};

async function signInThroughTheHost(account: { username: string; password: string }) {
  const seen: Record<string, unknown> = {};
  seen.wrongPassword = await cloud.cloudLogin(account.username, `${account.password}-wrong`).then(() => 'signed in', failure);
  const login = await cloud.cloudLogin(account.username, account.password);
  const { firstLogin, ...session } = login;
  seen.login = { server: session.server, username: session.user.username, firstLogin, tokenForm: /^[0-9a-f]{64}$/.test(session.token) };
  seen.session = (await cloud.fetchCloudSession(session)).username;
  const saved = await cloud.saveCloudProject(session, { ...createSampleProject(), name: 'Desktop project' });
  seen.saved = { name: saved.name, revision: saved.revision };
  seen.projects = (await cloud.listCloudProjects(session)).map((project) => project.name);
  await cloud.cloudLogout(session);
  seen.afterLogout = await cloud.fetchCloudSession(session).then(() => 'still signed in', failure);
  // The host's own checks, without the page's.
  seen.hostRoute = await invokeCommand('service_request', { service: 'login', path: '/api/%2e%2e/control/reset', method: 'POST' }).then(
    () => 'sent',
    (error) => String(error),
  );
  seen.hostToken = await invokeCommand('service_request', { service: 'login', path: '/api/session', method: 'GET', token: 'a\r\nX: 1' }).then(
    () => 'sent',
    (error) => String(error),
  );
  return seen;
}

const request = new URLSearchParams(location.hash.slice(1)).get('signin');
if (request && desktopHost()) {
  const status = document.getElementById('status');
  signInThroughTheHost(JSON.parse(request))
    .then((seen) => ({ ok: true, ...seen }), (error) => ({ ok: false, error: failure(error) }))
    .then((result) => {
      localStorage.setItem('kelvaris.test.cloud', JSON.stringify(result));
      if (status) status.textContent = 'done';
    });
} else {
  const status = document.getElementById('status');
  if (status) status.textContent = 'ready';
}
