'use strict';

// Checks of request bodies and query items shared by the routes.

const { HttpError } = require('./router');

const MAX_PER_PAGE = 100;

function invalid(message) {
  return new HttpError(400, message);
}

// The body as a JSON object; an empty body counts as {} when allowEmpty.
function requireObject(body, { allowEmpty = false } = {}) {
  if (body === null && allowEmpty) return {};
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw invalid('expected a JSON object');
  return body;
}

// A whole number from a query item, `fallback` when it is absent.
function queryInt(query, name, { fallback, min = 0, max = Number.MAX_SAFE_INTEGER }) {
  const text = query.get(name);
  if (text === null || text === '') return fallback;
  if (!/^\d+$/.test(text) || Number(text) < min || Number(text) > max) {
    throw invalid(`"${name}" must be a whole number from ${min} to ${max}`);
  }
  return Number(text);
}

// "page" (from 0) and "per_page" (1..100, default 10).
function paging(query, defaultPerPage = 10) {
  const page = queryInt(query, 'page', { fallback: 0 });
  const perPage = queryInt(query, 'per_page', { fallback: defaultPerPage, min: 1, max: MAX_PER_PAGE });
  return { page, perPage, slice: (list) => list.slice(page * perPage, page * perPage + perPage) };
}

// The thumbnail size the client asks for with "width" and "height".
function thumbSize(query) {
  return {
    width: queryInt(query, 'width', { fallback: undefined, min: 1, max: 10000 }),
    height: queryInt(query, 'height', { fallback: undefined, min: 1, max: 10000 }),
  };
}

function notFound(what = 'not found') {
  return new HttpError(404, what);
}

module.exports = { requireObject, queryInt, paging, thumbSize, notFound, invalid, MAX_PER_PAGE };
