// The studio's HTTP API as the page uses it. Every call carries the token the
// page was opened with (its own ?token=), which the server requires.

const token = new URLSearchParams(location.search).get("token") || "";

// Sends one request; resolves to {ok, status, data} whatever the answer, and to
// status 0 when the server cannot be reached.
export async function api(method, path, body) {
    const headers = { "X-Vantor-Token": token };
    const init = { method, headers, cache: "no-store" };
    if (body !== undefined) {
        headers["Content-Type"] = "application/json";
        init.body = JSON.stringify(body);
    }
    let res;
    try {
        res = await fetch("/api/" + path, init);
    } catch (e) {
        return { ok: false, status: 0, data: { error: "the studio cannot be reached" } };
    }
    let data = null;
    try {
        data = await res.json();
    } catch (e) {
        data = null;
    }
    return { ok: res.ok, status: res.status, data };
}

export const api_get = (path) => api("GET", path);
export const api_post = (path, body) => api("POST", path, body === undefined ? {} : body);
