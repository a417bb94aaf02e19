// The cloud service's own behaviour, in memory: accounts and sign-in, sessions,
// projects, the saved node library, the sign-in history, IP allow-lists, the
// user administration, and the telemetry upload route.
import { randomBytes, randomUUID } from 'node:crypto';
import { isIP } from 'node:net';

export const ADMIN = Object.freeze({ username: 'admin', password: 'admin-password' });

const MAX_PROJECT_QUOTA = 4294967295;
const MAX_EXPIRY = 253402300799;
const LOCK_AFTER_FAILURES = 5;
const LOCK_SECONDS = 15 * 60;
const DEFAULT_LIFETIME = 365 * 24 * 3600;
const MAX_ALLOWLIST = 64;
const BATCH_LIMIT = 100;
const LOGIN_RESULTS = ['success', 'invalid_credentials', 'disabled', 'locked', 'expired'];

/** A refusal with an HTTP status and the error body {code, message}. */
export class Refusal extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

const refuse = (status, code, message) => {
  throw new Refusal(status, code, message);
};

const isInteger = (value, min, max) => Number.isSafeInteger(value) && value >= min && value <= max;
const isRecord = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

function checkUsername(value) {
  const name = typeof value === 'string' ? value.trim() : '';
  const points = [...name];
  if (points.length < 1 || points.length > 64 || /\p{Cc}/u.test(name)) {
    refuse(400, 'INVALID_USERNAME', '用户名应为 1 至 64 个可见字符。');
  }
  return name;
}

function checkPassword(value) {
  if (typeof value !== 'string' || [...value].length < 8 || Buffer.byteLength(value) > 1024) {
    refuse(400, 'INVALID_PASSWORD', '密码至少需要 8 个字符，最多 1024 字节。');
  }
  return value;
}

function checkLimits(fields, target) {
  if ('maxProjects' in fields) {
    if (fields.maxProjects !== null && !isInteger(fields.maxProjects, 0, MAX_PROJECT_QUOTA)) {
      refuse(400, 'INVALID_QUOTA', '云端项目上限需要是非负整数。');
    }
    target.maxProjects = fields.maxProjects;
  }
  if ('maxStorageBytes' in fields) {
    if (fields.maxStorageBytes !== null && !isInteger(fields.maxStorageBytes, 0, Number.MAX_SAFE_INTEGER)) {
      refuse(400, 'INVALID_STORAGE_QUOTA', '云端容量上限必须是有效的非负字节数。');
    }
    target.maxStorageBytes = fields.maxStorageBytes;
  }
  if ('expiresAt' in fields && fields.expiresAt !== undefined) {
    if (!isInteger(fields.expiresAt, 0, MAX_EXPIRY)) refuse(400, 'INVALID_EXPIRY', '账号过期时间无效。');
    target.expiresAt = fields.expiresAt;
  }
}

export class Cloud {
  constructor({ timeZone = 'UTC' } = {}) {
    this.timeZone = timeZone;
    // An instant the clock stands still at, in seconds, or null while it runs.
    this.stoppedAt = null;
    this.users = new Map();
    this.sessions = new Map();
    this.projects = new Map();
    this.libraries = new Map();
    this.history = [];
    this.events = [];
    this.addUser({ ...ADMIN, role: 'admin', expiresAt: null });
  }

  now() {
    return this.stoppedAt ?? Math.floor(Date.now() / 1000);
  }

  /** Creates an account directly; any field of the record may be given. */
  addUser(fields) {
    const username = checkUsername(fields.username);
    if (this.findUser(username)) refuse(409, 'USERNAME_EXISTS', '用户名已存在。');
    const user = {
      id: fields.id ?? randomUUID(),
      username,
      password: checkPassword(fields.password),
      role: fields.role === 'admin' ? 'admin' : 'user',
      maxProjects: null,
      maxStorageBytes: null,
      active: fields.active ?? true,
      createdAt: fields.createdAt ?? this.now(),
      loginLockedUntil: fields.loginLockedUntil ?? null,
      expiresAt: this.now() + DEFAULT_LIFETIME,
      ipAllowlist: fields.ipAllowlist ?? [],
      failures: 0,
      signedIn: fields.signedIn ?? false,
    };
    checkLimits({ maxProjects: fields.maxProjects ?? null, maxStorageBytes: fields.maxStorageBytes ?? null }, user);
    if (fields.expiresAt !== undefined) {
      if (fields.expiresAt !== null && !isInteger(fields.expiresAt, 0, MAX_EXPIRY)) refuse(400, 'INVALID_EXPIRY', '账号过期时间无效。');
      user.expiresAt = fields.expiresAt;
    }
    this.users.set(user.id, user);
    return user;
  }

  findUser(username) {
    for (const user of this.users.values()) if (user.username === username) return user;
    return undefined;
  }

  usedStorage(userId) {
    let used = 0;
    for (const project of this.projects.values()) if (project.ownerId === userId) used += project.bytes;
    return used;
  }

  /** The account as the service answers it. */
  cloudUser(user) {
    return {
      id: user.id,
      username: user.username,
      role: user.role,
      maxProjects: user.maxProjects,
      maxStorageBytes: user.maxStorageBytes,
      active: user.active,
      usedStorageBytes: this.usedStorage(user.id),
      createdAt: user.createdAt,
      loginLockedUntil: user.loginLockedUntil,
      expiresAt: user.expiresAt,
    };
  }

  expired(user) {
    return user.expiresAt !== null && user.expiresAt <= this.now();
  }

  #remember(user, username, ip, result) {
    const id = (this.history.at(-1)?.id ?? 0) + 1;
    this.history.push({ id, userId: user?.id, username, ip, occurredAt: this.now(), result });
  }

  #newSession(user) {
    const token = randomBytes(32).toString('hex');
    this.sessions.set(token, user.id);
    return token;
  }

  #endSessions(userId) {
    for (const [token, owner] of this.sessions) if (owner === userId) this.sessions.delete(token);
  }

  login(body, ip) {
    const username = typeof body.username === 'string' ? body.username : '';
    const user = this.findUser(username.trim());
    const exempt = user?.ipAllowlist.includes(ip);
    if (user && !exempt && user.loginLockedUntil !== null && user.loginLockedUntil > this.now()) {
      this.#remember(user, username, ip, 'locked');
      refuse(423, 'ACCOUNT_LOCKED', '登录失败次数过多，账号已临时锁定，请在锁定到期后重试。');
    }
    if (!user || user.password !== body.password) {
      if (user && !exempt && ++user.failures >= LOCK_AFTER_FAILURES) {
        user.failures = 0;
        user.loginLockedUntil = this.now() + LOCK_SECONDS;
      }
      this.#remember(user, username, ip, 'invalid_credentials');
      refuse(401, 'INVALID_CREDENTIALS', '登录信息无效或已过期。');
    }
    if (!user.active) {
      this.#remember(user, username, ip, 'disabled');
      refuse(403, 'ACCOUNT_DISABLED', '账号已禁用，请联系管理员。');
    }
    if (this.expired(user)) {
      this.#remember(user, username, ip, 'expired');
      refuse(403, 'ACCOUNT_EXPIRED', '账号已过期，请联系管理员。');
    }
    user.failures = 0;
    user.loginLockedUntil = null;
    const firstLogin = !user.signedIn;
    user.signedIn = true;
    this.#remember(user, user.username, ip, 'success');
    return { user: this.cloudUser(user), token: this.#newSession(user), firstLogin };
  }

  /** The account a bearer token belongs to, or a 401. */
  authenticate(token) {
    const user = token ? this.users.get(this.sessions.get(token)) : undefined;
    if (!user || !user.active || this.expired(user)) refuse(401, 'UNAUTHORIZED', '登录信息无效或已过期。');
    return user;
  }

  changePassword(user, body) {
    if (body.currentPassword !== user.password) refuse(400, 'INVALID_PASSWORD', '当前密码不正确。');
    if (body.newPassword === user.password) refuse(400, 'PASSWORD_UNCHANGED', '新密码必须与当前密码不同。');
    user.password = checkPassword(body.newPassword);
    this.#endSessions(user.id);
    return { user: this.cloudUser(user), token: this.#newSession(user) };
  }

  logout(token) {
    this.sessions.delete(token);
  }

  // Projects

  summary(project) {
    return { id: project.id, name: project.name, revision: project.revision, updatedAt: project.updatedAt };
  }

  listProjects(user) {
    return [...this.projects.values()]
      .filter((project) => project.ownerId === user.id)
      .sort((a, b) => b.updatedAt - a.updatedAt || a.name.localeCompare(b.name))
      .map((project) => this.summary(project));
  }

  ownProject(user, id) {
    const project = this.projects.get(id);
    if (!project || project.ownerId !== user.id) refuse(404, 'PROJECT_NOT_FOUND', '项目不存在。');
    return project;
  }

  openProject(user, id) {
    const project = this.ownProject(user, id);
    return { project: this.summary(project), document: project.document };
  }

  saveProject(user, body, id) {
    const document = body.document;
    if (!isRecord(document) || document.format !== 'kelvaris') refuse(400, 'INVALID_PROJECT', '不是可保存的 Kelvaris 项目。');
    if (body.libraryMode !== 'embedded') refuse(400, 'INVALID_PROJECT', '不是可保存的 Kelvaris 项目。');
    const name = typeof document.name === 'string' ? document.name.trim() : '';
    if (!name || [...name].length > 200) refuse(400, 'INVALID_PROJECT_NAME', '项目名称无效。');
    const bytes = Buffer.byteLength(JSON.stringify(document));
    const existing = id === undefined ? undefined : this.ownProject(user, id);
    if (existing) {
      if (!isInteger(body.revision, 1, Number.MAX_SAFE_INTEGER)) refuse(400, 'INVALID_REVISION', '更新需要有效的 revision。');
      if (body.revision !== existing.revision) refuse(409, 'REVISION_CONFLICT', '云端项目已更新，请重新打开后再保存或删除。');
    } else {
      if (body.revision !== undefined) refuse(400, 'INVALID_REVISION', '新建项目时不需要 revision。');
      const count = this.listProjects(user).length;
      if (user.maxProjects !== null && count >= user.maxProjects) {
        refuse(403, 'PROJECT_LIMIT', '已达到云端项目数量上限。请删除一个云端项目或联系管理员调整上限。');
      }
    }
    const used = this.usedStorage(user.id) - (existing?.bytes ?? 0) + bytes;
    if (user.maxStorageBytes !== null && used > user.maxStorageBytes) {
      refuse(413, 'STORAGE_LIMIT', '已达到云端项目容量上限。请缩小或删除云端项目，或联系管理员调整上限。');
    }
    const project = existing ?? { id: randomUUID(), ownerId: user.id, revision: 0 };
    Object.assign(project, { name, document, bytes, revision: project.revision + 1, updatedAt: this.now() });
    this.projects.set(project.id, project);
    return this.summary(project);
  }

  deleteProject(user, id, revision) {
    const project = this.ownProject(user, id);
    if (String(project.revision) !== revision) refuse(409, 'REVISION_CONFLICT', '云端项目已更新，请重新打开后再保存或删除。');
    this.projects.delete(id);
  }

  // Saved node library

  savedLibrary(user) {
    return this.libraries.get(user.id) ?? { revision: 0, folders: [], files: [] };
  }

  writeLibrary(user, body) {
    const current = this.savedLibrary(user);
    const files = body.files;
    const valid =
      Array.isArray(body.folders) &&
      body.folders.every((folder) => typeof folder === 'string') &&
      Array.isArray(files) &&
      files.every((file) => isRecord(file) && typeof file.path === 'string' && typeof file.contents === 'string');
    if (!valid) refuse(400, 'INVALID_LIBRARY', '无法读取或保存云端节点库。');
    if (body.revision !== current.revision) refuse(409, 'LIBRARY_CONFLICT', '云端节点库已更新，请刷新后再试。');
    const next = {
      revision: current.revision + 1,
      folders: [...body.folders],
      files: files.map(({ path, contents }) => ({ path, contents })),
    };
    this.libraries.set(user.id, next);
    return next;
  }

  // Administration

  requireAdmin(user) {
    if (user.role !== 'admin') refuse(403, 'FORBIDDEN', '此操作需要管理员权限。');
  }

  directory() {
    return { users: [...this.users.values()].map((user) => this.cloudUser(user)), serverTime: this.now(), timeZone: this.timeZone };
  }

  createUser(fields) {
    const user = this.addUser({
      username: fields.username,
      password: fields.password,
      role: fields.role,
      maxProjects: fields.maxProjects ?? null,
      maxStorageBytes: fields.maxStorageBytes ?? null,
      expiresAt: fields.expiresAt,
    });
    return this.cloudUser(user);
  }

  createUsers(body) {
    const list = body.users;
    if (!Array.isArray(list) || list.length < 1 || list.length > BATCH_LIMIT) {
      refuse(400, 'INVALID_INPUT', '每批可添加 1 至 100 个用户。');
    }
    const users = [];
    const errors = [];
    list.forEach((fields, index) => {
      try {
        users.push(this.createUser(isRecord(fields) ? fields : {}));
      } catch (error) {
        if (!(error instanceof Refusal)) throw error;
        errors.push({ index, code: error.code, message: error.message });
      }
    });
    return { users, errors };
  }

  target(id) {
    const user = this.users.get(id);
    if (!user) refuse(404, 'USER_NOT_FOUND', '用户不存在。');
    return user;
  }

  updateUser(admin, id, changes) {
    const user = this.target(id);
    const own = user.id === admin.id;
    const next = { ...user };
    if (changes.username !== undefined && changes.username !== user.username) {
      next.username = checkUsername(changes.username);
      if (this.findUser(next.username)) refuse(409, 'USERNAME_EXISTS', '用户名已存在。');
    }
    if (changes.password !== undefined) next.password = checkPassword(changes.password);
    checkLimits(changes, next);
    if (changes.role !== undefined) {
      if (changes.role !== 'admin' && changes.role !== 'user') refuse(400, 'INVALID_ROLE', '无法完成请求。');
      if (own && changes.role !== 'admin') refuse(400, 'OWN_ROLE', '管理员不能取消自己的管理员权限。');
      next.role = changes.role;
    }
    if (changes.active !== undefined) {
      if (own && changes.active === false) refuse(400, 'OWN_ACCOUNT', '管理员不能禁用自己的账号。');
      next.active = Boolean(changes.active);
    }
    if (own && next.expiresAt !== null && next.expiresAt <= this.now()) {
      refuse(400, 'OWN_EXPIRY', '管理员不能将自己的账号过期时间设为过去。');
    }
    Object.assign(user, next);
    if (changes.password !== undefined || !user.active) this.#endSessions(user.id);
    return this.cloudUser(user);
  }

  updateUsers(admin, body) {
    const ids = body.userIds;
    if (!Array.isArray(ids) || ids.length === 0 || (body.active === undefined && body.ipAllowlist === undefined)) {
      refuse(400, 'INVALID_INPUT', '请先选择账号和批量操作。');
    }
    const users = ids.map((id) => this.target(id));
    if (body.active !== undefined) {
      if (body.active === false && users.some((user) => user.id === admin.id)) refuse(400, 'OWN_ACCOUNT', '管理员不能禁用自己的账号。');
      for (const user of users) {
        user.active = Boolean(body.active);
        if (!user.active) this.#endSessions(user.id);
      }
    } else {
      const ips = checkAllowlist(body.ipAllowlist);
      for (const user of users) user.ipAllowlist = [...ips];
    }
    return users.map((user) => this.cloudUser(user));
  }

  deleteUser(admin, id) {
    const user = this.target(id);
    if (user.id === admin.id) refuse(400, 'OWN_ACCOUNT', '管理员不能删除自己的账号。');
    this.#endSessions(user.id);
    for (const [key, project] of this.projects) if (project.ownerId === user.id) this.projects.delete(key);
    this.libraries.delete(user.id);
    this.users.delete(user.id);
  }

  allowlistOwner(user, id) {
    const target = this.target(id);
    if (target.id !== user.id) this.requireAdmin(user);
    return target;
  }

  readAllowlist(user, id) {
    return { ips: [...this.allowlistOwner(user, id).ipAllowlist] };
  }

  writeAllowlist(user, id, body) {
    this.allowlistOwner(user, id).ipAllowlist = checkAllowlist(body.ips);
  }

  // Sign-in history: newest first, a page at a time, moving back by id.

  loginHistory(user, query) {
    const pageSize = query.has('pageSize') ? Number(query.get('pageSize')) : 200;
    if (!isInteger(pageSize, 1, 200)) refuse(400, 'INVALID_PAGE_SIZE', '每页登录日志数量须在 1 到 200 之间。');
    const result = query.get('result');
    if (result !== null && !LOGIN_RESULTS.includes(result)) refuse(400, 'INVALID_RESULT', '登录结果筛选项无效。');
    const number = (key) => (query.has(key) ? Number(query.get(key)) : undefined);
    const before = number('before');
    const from = number('from');
    const to = number('to');
    const username = query.get('username')?.toLowerCase();
    const ip = query.get('ip');
    const matching = this.history
      .filter((entry) => user.role === 'admin' || entry.userId === user.id)
      .filter((entry) => before === undefined || entry.id < before)
      .filter((entry) => from === undefined || entry.occurredAt >= from)
      .filter((entry) => to === undefined || entry.occurredAt <= to)
      .filter((entry) => !username || entry.username.toLowerCase().includes(username))
      .filter((entry) => !ip || entry.ip === ip)
      .filter((entry) => result === null || entry.result === result)
      .reverse();
    const entries = matching.slice(0, pageSize).map(({ id, username: name, ip: address, occurredAt, result: outcome }) => ({
      id,
      username: name,
      ip: address,
      occurredAt,
      result: outcome,
    }));
    const nextBefore = matching.length > pageSize ? entries.at(-1).id : null;
    return { entries, nextBefore, timeZone: this.timeZone };
  }

  // Telemetry uploads: every event with a text id is accepted.

  acceptEvents(body) {
    if (!Array.isArray(body.events)) refuse(400, 'INVALID_BATCH', 'events must be a list');
    const accepted = [];
    for (const event of body.events) {
      if (isRecord(event) && typeof event.event_id === 'string') {
        this.events.push(event);
        accepted.push(event.event_id);
      }
    }
    return { accepted };
  }
}

function checkAllowlist(ips) {
  if (!Array.isArray(ips) || ips.some((ip) => typeof ip !== 'string' || !isIP(ip))) {
    refuse(400, 'INVALID_IP', '请输入有效的 IPv4 或 IPv6 地址。');
  }
  if (ips.length > MAX_ALLOWLIST) refuse(400, 'TOO_MANY_IPS', '每个账号最多可以设置 64 个白名单 IP。');
  return [...new Set(ips)];
}
